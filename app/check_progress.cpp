#include "app/check_progress.h"

#include "app/check_window.h"

namespace {

// How often the bar follows the check while no input comes.
const DWORD kRefreshMs = 100;

PackageCheck Check;

uint64_t Ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The unseen part of the check, by the time the process has run so far.
DWORD WindowDelay() {
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return kCheckWindowDelayMs;
    }
    GetSystemTimeAsFileTime(&now);
    const uint64_t kTicksPerMs = 10000;  // FILETIME counts 100 ns
    uint64_t ran = Ticks(now) > Ticks(created) ? (Ticks(now) - Ticks(created)) / kTicksPerMs : 0;
    uint64_t left = ran < kCheckWindowAfterStartMs ? kCheckWindowAfterStartMs - ran : 0;
    if (left > kCheckWindowDelayMs) {
        return kCheckWindowDelayMs;
    }
    return left < kCheckWindowMinimumDelayMs ? kCheckWindowMinimumDelayMs
                                             : static_cast<DWORD>(left);
}

DWORD WINAPI CheckThread(LPVOID) {
    CheckPackageFiles(Check);
    return 0;
}

// Waits up to `milliseconds` for the check to end. The check's own flag decides: a wait that
// fails still paces the caller, by sleeping instead.
bool FinishedWithin(HANDLE thread, DWORD milliseconds) {
    if (WaitForSingleObject(thread, milliseconds) == WAIT_FAILED) {
        Sleep(milliseconds);
    }
    return PackageCheckFinished(Check);
}

void WaitUntilFinished(HANDLE thread) {
    while (!FinishedWithin(thread, kRefreshMs)) {
    }
}

// The window's loop: input is handled as it comes, the bar moves every kRefreshMs. Cancel
// closes the window before the check has stopped. True when the player cancelled.
bool WatchCheck(HANDLE thread) {
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, kRefreshMs, QS_ALLINPUT);
        if (woke == WAIT_FAILED) {
            Sleep(kRefreshMs);
        }
        if (PackageCheckFinished(Check)) {
            return false;
        }
        if (HandleCheckWindowMessages()) {
            InterlockedExchange(&Check.cancelRequested, 1);
            CloseCheckWindow();
            return true;
        }
        ShowCheckProgress(InterlockedCompareExchange(&Check.progress, 0, 0));
    }
}

}  // namespace

PackageCheckResult RunPackageCheck() {
    BeginPackageCheck(Check);
    HANDLE thread = CreateThread(nullptr, 0, CheckThread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        return CheckPackageFiles(Check);
    }
    // While the check runs unseen: its window, if it comes, then only has to be made.
    PrepareCheckWindow();
    bool cancelled = false;
    if (!FinishedWithin(thread, WindowDelay()) &&
        OpenCheckWindow(InterlockedCompareExchange(&Check.progress, 0, 0))) {
        cancelled = WatchCheck(thread);
    }
    WaitUntilFinished(thread);
    CloseCheckWindow();
    CloseHandle(thread);
    // A cancel stands even when the last read had just ended the check.
    return cancelled ? kPackageCheckCancelled : Check.result;
}
