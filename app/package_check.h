// Whether the package files hold exactly the bytes the exe was built for, checked on a thread
// of its own while another thread shows how far it got and may call it off.
#pragma once

#include "app/package.h"
#include "platform/win32.h"

// The bar's full range: the share of the package's bytes read so far, in tenths of a percent.
const LONG kCheckProgressRange = 1000;

enum PackageCheckResult {
    kPackageMatches = 1,
    kPackageDiffers = 0,
    kPackageCheckCancelled = 2,
};

// Shared by the checking thread and the window's. Only the Interlocked calls touch the three
// flags; `result` is read only after `finished` is set.
struct PackageCheck {
    volatile LONG cancelRequested;  // set by the window's side: stop before the next read
    volatile LONG progress;         // 0 to kCheckProgressRange
    volatile LONG finished;         // set last, once every file is closed again
    PackageCheckResult result;
};

// Clears `check` for a new run.
void BeginPackageCheck(PackageCheck& check);

// Reads each package file as the copy reads it (sharing reading, writing and deletion),
// compares its size, then its SHA-256, with ExpectedPackage. A file that differs, is a folder or
// cannot be opened or read makes kPackageDiffers; a request to cancel, seen before each file and
// each read, kPackageCheckCancelled. Every file is closed again before it returns. Also sets
// `result` and then `finished`.
PackageCheckResult CheckPackageFiles(PackageCheck& check);

// Whether `check` is finished; safe from the other thread.
bool PackageCheckFinished(PackageCheck& check);
