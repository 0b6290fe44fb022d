// The package check as the player sees it: nothing while it is quick, a window with its
// progress and a Cancel button once it has run for half a second.
#pragma once

#include "app/package_check.h"

// How long the check runs unseen before its window opens: half a second, less when the
// process took long to get to the check, so that the window opens kCheckWindowAfterStartMs
// after the process's start (well within the second a player waits, with the system's own
// start-up and the window's making on top); never less than kCheckWindowMinimumDelayMs, so
// that a quick check shows nothing even then.
const DWORD kCheckWindowDelayMs = 500;
const DWORD kCheckWindowAfterStartMs = 600;
const DWORD kCheckWindowMinimumDelayMs = 200;

// Checks the package on a thread of its own while this thread keeps the window answering,
// even while a read of the package stalls. On a cancel the window goes at once; the result
// comes once the read under way has returned and its file is closed. Without a second thread
// the check runs here, unseen. No window is left when it returns.
PackageCheckResult RunPackageCheck();
