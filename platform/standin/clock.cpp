// The stand-in's own clock, so that waits cost the tests no time: it moves only when the
// updater sleeps or waits, or a read costs time by the test's script. Holders of files let go
// at chosen readings.
#include <cstdint>
#include <map>

#include "platform/standin/control.h"
#include "platform/standin/faults.h"
#include "platform/standin/reset.h"
#include "platform/standin/threads.h"

namespace {

DWORD now = 0;
// The process starts at the clock's 0, at a fixed system time (2026-01-01, in FILETIME ticks).
const uint64_t kProcessStart = 134117856000000000ull;
const uint64_t kTicksPerMs = 10000;

FILETIME FileTimeOf(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
std::multimap<DWORD, int> releases;  // the clock reading at which a test's holder lets go

}  // namespace

// Never fails; logged with its duration.
void Sleep(DWORD milliseconds) {
    standin::internal::LogFlags(milliseconds);
    standin::internal::LogCall(__func__);
    standin::internal::PassTime(milliseconds);
}

// The pseudo-handle of the process itself, as the platform's.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// The process was created when the clock read 0 and has used no processor time of note.
BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                     FILETIME* user) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_HANDLE);
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *creation = FileTimeOf(kProcessStart);
    *exit = FileTimeOf(0);
    *kernel = FileTimeOf(0);
    *user = FileTimeOf(0);
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    standin::internal::LogCall(__func__);
    *time = FileTimeOf(kProcessStart + now * kTicksPerMs);
}

namespace standin::internal {

DWORD Now() { return now; }

void AdvanceClockTo(DWORD reading) {
    if (reading > now) {
        now = reading;
    }
    while (!releases.empty() && releases.begin()->first <= now) {
        standin::ReleaseFile(releases.begin()->second);
        releases.erase(releases.begin());
    }
}

void ResetClock() {
    now = 0;
    releases.clear();
}

}  // namespace standin::internal

namespace standin {

void ReleaseFileAfter(int id, DWORD milliseconds) { releases.insert({now + milliseconds, id}); }

DWORD SleptMilliseconds() { return now; }

}  // namespace standin
