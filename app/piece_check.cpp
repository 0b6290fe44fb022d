#include "app/piece_check.h"

namespace {

#ifdef UPDATER_PIECE_CHECK_INLINE
// A bench-only build that checks every piece on the copying thread, to weigh the second one.
const bool kSecondThread = false;
#else
const bool kSecondThread = true;
#endif

// The checker's loop: one piece per signal, until it is handed no bytes. It answers the end
// as it answers a piece, and touches nothing of the caller's after that answer.
DWORD WINAPI CheckPieces(LPVOID parameter) {
    PieceCheck& pieces = *static_cast<PieceCheck*>(parameter);
    for (;;) {
        bool handed = WaitForSingleObject(pieces.pieceDue, INFINITE) == WAIT_OBJECT_0;
        if (!handed || pieces.bytes == nullptr) {
            pieces.passing = pieces.passing && handed;
            pieces.quit = true;
            SetEvent(pieces.pieceDone);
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
    pieces.quit = false;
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
    if (!pieces.quit) {  // it quits early only when its own wait failed
        pieces.bytes = nullptr;
        SetEvent(pieces.pieceDue);
        checked = WaitForChecker(pieces) && checked;
    }
    // Once the checker has answered the end it only returns; the verdict does not hang on this
    // wait, which lets it finish before its handles go.
    WaitForSingleObject(pieces.thread, INFINITE);
    CloseUnlessNull(pieces.thread);
    CloseUnlessNull(pieces.pieceDue);
    CloseUnlessNull(pieces.pieceDone);
    return checked && pieces.passing;
}
