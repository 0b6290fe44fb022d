#include "app/check_progress.h"

#include "app/check_window.h"

namespace {

// How often the bar follows the check while no input comes.
const DWORD kRefreshMs = 100;

PackageCheck Check;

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
    if (!FinishedWithin(thread, kCheckWindowDelayMs) &&
        OpenCheckWindow(InterlockedCompareExchange(&Check.progress, 0, 0))) {
        cancelled = WatchCheck(thread);
    }
    WaitUntilFinished(thread);
    CloseCheckWindow();
    CloseHandle(thread);
    // A cancel stands even when the last read had just ended the check.
    return cancelled ? kPackageCheckCancelled : Check.result;
}
