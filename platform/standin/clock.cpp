// The stand-in's own clock, so that waits cost the tests no time: it moves only when the
// updater sleeps or waits, or a read costs time by the test's script. Holders of files let go
// at chosen readings.
#include <map>

#include "platform/standin/control.h"
#include "platform/standin/faults.h"
#include "platform/standin/reset.h"
#include "platform/standin/threads.h"

namespace {

DWORD now = 0;
std::multimap<DWORD, int> releases;  // the clock reading at which a test's holder lets go

}  // namespace

// Never fails; logged with its duration.
void Sleep(DWORD milliseconds) {
    standin::internal::LogFlags(milliseconds);
    standin::internal::LogCall(__func__);
    standin::internal::PassTime(milliseconds);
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
