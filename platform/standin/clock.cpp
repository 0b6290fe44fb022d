// Sleep on a clock of the stand-in's own, so that waits cost the tests no time, and holders
// of files that let go after a while.
#include <map>

#include "platform/standin/control.h"
#include "platform/standin/faults.h"
#include "platform/standin/reset.h"

namespace {

DWORD slept = 0;
std::multimap<DWORD, int> releases;  // the clock reading at which a test's holder lets go

}  // namespace

// Never fails; logged with its duration.
void Sleep(DWORD milliseconds) {
    standin::internal::LogFlags(milliseconds);
    standin::internal::LogCall(__func__);
    slept += milliseconds;
    while (!releases.empty() && releases.begin()->first <= slept) {
        standin::ReleaseFile(releases.begin()->second);
        releases.erase(releases.begin());
    }
}

namespace standin::internal {

void ResetClock() {
    slept = 0;
    releases.clear();
}

}  // namespace standin::internal

namespace standin {

void ReleaseFileAfter(int id, DWORD milliseconds) { releases.insert({slept + milliseconds, id}); }

DWORD SleptMilliseconds() { return slept; }

}  // namespace standin
