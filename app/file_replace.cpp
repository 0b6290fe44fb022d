#include "app/file_replace.h"

#include <cstring>

#include "platform/win32.h"
#include "util/bounded_text.h"
#include "util/sjis.h"

namespace {

// Names the temporary may take, tried in turn; each is no longer than any game file name it
// stands in for, so the temporary's path fits wherever the destination's does.
const char kTemporaryPattern[] = "~?.tmp";
const char kTemporaryMarks[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Attributes that a copy carries from its source to its destination.
const DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// One buffer for the bytes in flight; the process copies one file at a time.
char TransferBuffer[256 * 1024];

struct Replacement {
    HANDLE source;
    DWORD sourceAttributes;
    FILETIME sourceWritten;
    char temporary[MAX_PATH + 1];
    HANDLE temporaryFile;
    const PackageFileDigest* expected;
};

// Opens the destination as the plain copy opens it to write into it: for writing, sharing
// reading and writing.
HANDLE OpenAsThePlainCopyDoes(const char* destination) {
    return CreateFileA(destination, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The plain overwriting copy refuses a destination that is a folder, read-only, hidden or
// system where the source is not, or open elsewhere in a way that its own open (writing,
// sharing reading and writing) conflicts with. The same destinations are refused here,
// before anything is written, by an open of the same kind.
bool DestinationAccepts(const char* destination, DWORD sourceAttributes) {
    DWORD attributes = GetFileAttributesA(destination);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;  // nothing there yet: the copy creates it
    }
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ||
        (kept & ~sourceAttributes) != 0) {
        return false;
    }
    HANDLE file = OpenAsThePlainCopyDoes(destination);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Creates the temporary beside the destination as a new file of this run, under the first of
// its names that is free. A file or folder already there under a name is never touched. The
// folder part may be a drive prefix alone ("D:"), so the rename stays on one volume.
bool CreateTemporary(Replacement& work, const char* destination) {
    size_t folderLength = static_cast<size_t>(SjisAfterLastSeparator(destination) - destination);
    if (folderLength + sizeof kTemporaryPattern > sizeof work.temporary) {
        return false;
    }
    memcpy(work.temporary, destination, folderLength);
    memcpy(work.temporary + folderLength, kTemporaryPattern, sizeof kTemporaryPattern);
    char* mark = work.temporary + folderLength + 1;
    for (const char* candidate = kTemporaryMarks; *candidate != '\0'; ++candidate) {
        *mark = *candidate;
        // Deletion is shared so that a handle that fails to close cannot keep the temporary.
        work.temporaryFile = CreateFileA(work.temporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (work.temporaryFile != INVALID_HANDLE_VALUE) {
            return true;
        }
        // Only a name that is taken sends us on to the next; any other failure is final.
        if (GetFileAttributesA(work.temporary) == INVALID_FILE_ATTRIBUTES) {
            break;
        }
    }
    work.temporary[0] = '\0';
    return false;
}

// Copies every byte of the source into the temporary, gives it the source's last-write time
// as the plain copy does, and flushes it to disk: the rename must not publish a file whose
// bytes are still only in the cache. The bytes are checked from the very buffer they were
// written from, so a source changed since the package check cannot slip through.
bool FillTemporary(const Replacement& work) {
    DigestCheck check;
    BeginDigestCheck(check);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(work.source, TransferBuffer, sizeof TransferBuffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return DigestCheckMatches(check, *work.expected) &&
                   SetFileTime(work.temporaryFile, nullptr, nullptr, &work.sourceWritten) &&
                   FlushFileBuffers(work.temporaryFile);
        }
        DWORD put = 0;
        if (!WriteFile(work.temporaryFile, TransferBuffer, got, &put, nullptr) || put != got ||
            !AddToDigestCheck(check, *work.expected, TransferBuffer, got)) {
            return false;
        }
    }
}

// A scanner or the search indexer holds a new file for a few milliseconds at a time, which
// refuses the rename as surely as a viewer that keeps it open: the rename is tried again after
// 25, 50, ... 200 ms, 900 ms in all, before the file is given up to the in-place overwrite.
const int kRenameRetries = 8;
const DWORD kRenameRetryStepMs = 25;

// Overwrites the held destination in place from the temporary, as the plain copy does, and
// flushes it: until the flush, the copied bytes may be only in the cache while the temporary's
// removal, a change of names, reaches the disk first. The destination is opened before the
// copy, as the copy itself opens it, because a read-only source makes it read-only.
bool OverwriteInPlace(const Replacement& work, const char* destination) {
    HANDLE file = OpenAsThePlainCopyDoes(destination);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool copied = CopyFileA(work.temporary, destination, FALSE) && FlushFileBuffers(file);
    CloseHandle(file);
    return copied;
}

// The temporary takes the source's attributes, as the plain copy gives them to its
// destination, and then the destination's place in one rename. A rename cannot replace a file
// that another program has open, though the plain copy may write into it (the destination
// check has allowed that): then the destination is overwritten in place from the temporary,
// exactly as the plain copy does, and only this file is not replaced all or nothing.
bool PublishTemporary(Replacement& work, const char* destination) {
    DWORD attributes = (work.sourceAttributes & kCopiedAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (attributes != FILE_ATTRIBUTE_ARCHIVE && !SetFileAttributesA(work.temporary, attributes)) {
        return false;
    }
    for (int retry = 1;; ++retry) {
        if (MoveFileExA(work.temporary, destination,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            work.temporary[0] = '\0';  // the name is the destination's now
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        if (retry > kRenameRetries) {
            return OverwriteInPlace(work, destination);
        }
        Sleep(kRenameRetryStepMs * static_cast<DWORD>(retry));
    }
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

// Removes this run's temporary; it may have taken the source's read-only attribute already.
void DiscardTemporary(const Replacement& work) {
    if (work.temporary[0] == '\0' ||
        GetFileAttributesA(work.temporary) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    SetFileAttributesA(work.temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(work.temporary);
}

}  // namespace

int ReplaceFileAtomically(const char* source, const char* destination,
                          const PackageFileDigest& expected) {
    Replacement work;
    work.temporary[0] = '\0';
    work.temporaryFile = INVALID_HANDLE_VALUE;
    work.expected = &expected;
    // Read as the plain copy reads it: only a program that denies others reading stops it.
    work.source =
        CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (work.source == INVALID_HANDLE_VALUE) {
        return 0;
    }
    work.sourceAttributes = GetFileAttributesA(source);
    bool written = work.sourceAttributes != INVALID_FILE_ATTRIBUTES &&
                   GetFileTime(work.source, nullptr, nullptr, &work.sourceWritten) &&
                   DestinationAccepts(destination, work.sourceAttributes) &&
                   CreateTemporary(work, destination) && FillTemporary(work);
    CloseIfOpen(work.temporaryFile);
    CloseIfOpen(work.source);
    bool replaced = written && PublishTemporary(work, destination);
    DiscardTemporary(work);
    return replaced ? 1 : 0;
}
