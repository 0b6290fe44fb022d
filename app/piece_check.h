// Checks the pieces of a copy against the expected file on a second thread, so that the hash of
// one piece costs no time while the next is read and written. Where no thread can be had, each
// piece is checked at once, on the caller's thread; the verdict is the same either way.
#pragma once

#include <cstddef>

#include "app/package.h"
#include "platform/win32.h"

struct PieceCheck {
    DigestCheck* check;
    const PackageFileDigest* expected;
    bool passing;      // no piece so far has failed the check
    bool quit;         // the checker has answered its last signal and only returns
    HANDLE thread;     // null: pieces are checked on the caller's thread
    HANDLE pieceDue;   // set by the caller when `bytes` holds a piece, or null to end
    HANDLE pieceDone;  // set by the checker when it no longer reads the last piece
    const void* bytes;
    size_t count;
};

// Starts the checker for one file, whose bytes pass `check` (begun) against `expected`. A failed
// start is no failure: the pieces are then checked inline.
void StartPieceCheck(PieceCheck& pieces, DigestCheck& check, const PackageFileDigest& expected);

// Hands one piece over. The piece before it has been checked when this returns, so its buffer
// may be filled again; `bytes` must stay untouched until the next call or EndPieceCheck. False
// once any piece has failed: no need to go on.
bool CheckPiece(PieceCheck& pieces, const void* bytes, size_t count);

// Waits for the last piece, ends the checker and closes its handles; must follow every start,
// before the check goes out of scope. Whether every piece passed.
bool EndPieceCheck(PieceCheck& pieces);
