#include "app/package_check.h"

namespace {

// The bytes being checked; the copy reads through a buffer of its own.
char CheckBuffer[256 * 1024];

// The whole package's size, from the digests the exe carries: the bar needs no look at the
// files before the first byte is read.
uint64_t PackageSize() {
    uint64_t total = 0;
    for (size_t i = 0; i < kPackageFileCount; ++i) {
        total += ExpectedPackage[i].size;
    }
    return total;
}

struct Reading {
    PackageCheck& check;
    uint64_t total;
    uint64_t done;
};

// Bytes beyond the expected sizes (a file grown) never push the bar past its end.
void CountBytes(Reading& reading, DWORD got) {
    reading.done += got;
    uint64_t shown = reading.total == 0 || reading.done >= reading.total
                         ? kCheckProgressRange
                         : reading.done * kCheckProgressRange / reading.total;
    InterlockedExchange(&reading.check.progress, static_cast<LONG>(shown));
}

bool CancelRequested(PackageCheck& check) {
    return InterlockedCompareExchange(&check.cancelRequested, 0, 0) != 0;
}

PackageCheckResult ContentMatches(HANDLE file, const PackageFileDigest& expected,
                                  Reading& reading) {
    DigestCheck digest;
    BeginDigestCheck(digest);
    for (;;) {
        if (CancelRequested(reading.check)) {
            return kPackageCheckCancelled;
        }
        DWORD got = 0;
        if (!ReadFile(file, CheckBuffer, sizeof CheckBuffer, &got, nullptr)) {
            return kPackageDiffers;
        }
        if (got == 0) {
            return DigestCheckMatches(digest, expected) ? kPackageMatches : kPackageDiffers;
        }
        CountBytes(reading, got);
        if (!AddToDigestCheck(digest, expected, CheckBuffer, got)) {
            return kPackageDiffers;
        }
    }
}

PackageCheckResult FileMatches(const char* source, const PackageFileDigest& expected,
                               Reading& reading) {
    HANDLE file =
        CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return kPackageDiffers;
    }
    // The size first: it catches a file cut short or grown without reading a byte.
    LARGE_INTEGER size;
    PackageCheckResult result = kPackageDiffers;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        static_cast<uint64_t>(size.QuadPart) == expected.size) {
        result = ContentMatches(file, expected, reading);
    }
    CloseHandle(file);
    return result;
}

PackageCheckResult CheckEachFile(PackageCheck& check) {
    Reading reading = {check, PackageSize(), 0};
    for (size_t file = 0; file < kPackageFileCount; ++file) {
        if (CancelRequested(check)) {
            return kPackageCheckCancelled;
        }
        const char* source = kPackageFiles[file].source;
        PackageCheckResult result = FileMatches(source, ExpectedPackage[file], reading);
        if (result != kPackageMatches) {
            return result;
        }
    }
    return kPackageMatches;
}

}  // namespace

void BeginPackageCheck(PackageCheck& check) {
    check.cancelRequested = 0;
    check.progress = 0;
    check.finished = 0;
    check.result = kPackageDiffers;
}

PackageCheckResult CheckPackageFiles(PackageCheck& check) {
    check.result = CheckEachFile(check);
    InterlockedExchange(&check.finished, 1);
    return check.result;
}

bool PackageCheckFinished(PackageCheck& check) {
    return InterlockedCompareExchange(&check.finished, 0, 0) != 0;
}
