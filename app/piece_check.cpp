#include "app/piece_check.h"

namespace {

#ifdef UPDATER_PIECE_CHECK_INLINE
// A bench-only build that checks every piece on the copying thread, to weigh the second one.
const bool kSecondThread = false;
#else
const bool kSecondThread = true;
#endif

// The checker's loop: one piece per signal, until it is handed no bytes. A new thread on i686
// Windows starts with the stack aligned to 4 bytes only, where the hash's vector code keeps
// 16-byte values on the stack: the entry realigns it, as the runtime does for the first thread.
__attribute__((force_align_arg_pointer)) DWORD WINAPI CheckPieces(LPVOID parameter) {
    PieceCheck& pieces = *static_cast<PieceCheck*>(parameter);
    for (;;) {
        if (WaitForSingleObject(pieces.pieceDue, INFINITE) != WAIT_OBJECT_0 ||
            pieces.bytes == nullptr) {
            return 0;
        }
        pieces.passing = pieces.passing && AddToDigestCheck(*pieces.check, *pieces.expected,
                                                            pieces.bytes, pieces.count);
        SetEvent(pieces.pieceDone);
    }
}

void CloseUnlessNull(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// Until the checker has let go of the last piece its buffer must not be filled again, nor
// `passing` read. A wait on our own event cannot fail short of a broken process; if it did,
// the piece would still be in use, so the copy is failed.
bool WaitForChecker(PieceCheck& pieces) {
    return WaitForSingleObject(pieces.pieceDone, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

void StartPieceCheck(PieceCheck& pieces, DigestCheck& check, const PackageFileDigest& expected) {
    pieces.check = &check;
    pieces.expected = &expected;
    pieces.passing = true;
    pieces.bytes = nullptr;
    pieces.count = 0;
    pieces.thread = nullptr;
    pieces.pieceDue = nullptr;
    pieces.pieceDone = nullptr;
    if (!kSecondThread) {
        return;
    }
    // Auto-reset both: each signal hands over exactly one piece, or frees exactly one.
    pieces.pieceDue = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pieces.pieceDone = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (pieces.pieceDue != nullptr && pieces.pieceDone != nullptr) {
        pieces.thread = CreateThread(nullptr, 0, CheckPieces, &pieces, 0, nullptr);
    }
    if (pieces.thread == nullptr) {
        CloseUnlessNull(pieces.pieceDue);
        CloseUnlessNull(pieces.pieceDone);
    }
}

bool CheckPiece(PieceCheck& pieces, const void* bytes, size_t count) {
    if (pieces.thread == nullptr) {
        pieces.passing =
            pieces.passing && AddToDigestCheck(*pieces.check, *pieces.expected, bytes, count);
        return pieces.passing;
    }
    if (!WaitForChecker(pieces)) {
        pieces.passing = false;
        return false;
    }
    if (!pieces.passing) {
        SetEvent(pieces.pieceDone);  // nothing handed over: the checker stays free
        return false;
    }
    pieces.bytes = bytes;
    pieces.count = count;
    SetEvent(pieces.pieceDue);
    return true;
}

bool EndPieceCheck(PieceCheck& pieces) {
    if (pieces.thread == nullptr) {
        return pieces.passing;
    }
    bool checked = WaitForChecker(pieces);
    pieces.bytes = nullptr;
    SetEvent(pieces.pieceDue);
    checked = WaitForSingleObject(pieces.thread, INFINITE) == WAIT_OBJECT_0 && checked;
    CloseUnlessNull(pieces.thread);
    CloseUnlessNull(pieces.pieceDue);
    CloseUnlessNull(pieces.pieceDone);
    return checked && pieces.passing;
}
