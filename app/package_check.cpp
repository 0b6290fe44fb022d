#include "app/package_check.h"

#include "platform/win32.h"

namespace {

// The bytes being checked; the copy reads through a buffer of its own.
char CheckBuffer[256 * 1024];

bool ContentMatches(HANDLE file, const PackageFileDigest& expected) {
    DigestCheck check;
    BeginDigestCheck(check);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, CheckBuffer, sizeof CheckBuffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return DigestCheckMatches(check, expected);
        }
        if (!AddToDigestCheck(check, expected, CheckBuffer, got)) {
            return false;
        }
    }
}

}  // namespace

bool PackageFileMatches(const char* source, const PackageFileDigest& expected) {
    HANDLE file =
        CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The size first: it catches a file cut short or grown without reading a byte.
    LARGE_INTEGER size;
    bool matches = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
                   static_cast<uint64_t>(size.QuadPart) == expected.size &&
                   ContentMatches(file, expected);
    CloseHandle(file);
    return matches;
}
