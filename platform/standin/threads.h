// The stand-in's threads and its clock, for the parts of the stand-in that let time pass.
#pragma once

#include "platform/standin/win32_api.h"

namespace standin::internal {

// The clock reading in milliseconds since Reset.
DWORD Now();
// Moves the clock on to `reading` (never back), letting go of the holders due by then.
void AdvanceClockTo(DWORD reading);
// `milliseconds` of the clock pass for the calling thread: the main thread meanwhile lets the
// other threads and the player's scripted input take their turns; another thread waits for
// its turn to come again.
void PassTime(DWORD milliseconds);
// Called by ReadFile: the time this read costs, by the test's script, passes.
void SpendReadTime();
// Whether the caller is the updater's main thread.
bool OnMainThread();
// The player's input that is due by `reading`, put in the message queue; and when the next is
// due (INFINITE when none is).
void DeliverInputDue(DWORD reading);
DWORD NextInputTime();
// Whether the main thread's message queue holds a message.
bool MessageWaiting();

}  // namespace standin::internal
