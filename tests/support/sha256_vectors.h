// NIST's CAVP byte-oriented SHA-256 vectors and the digest fed in pieces, shared by the host
// tests (tests/unit/sha256_test.cpp) and the Windows tool that runs them under Wine
// (tests/e2e/tools/sha256_paths_main.cpp). C stdio only, so both toolchains build it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sha256_vectors {

struct Vector {
    std::string message;
    std::string digest;  // 64 lower-case hex digits
};

// The records of a CAVP response text: "Len = bits", "Msg = hex", "MD = hex", in that order;
// comments, "[L = 32]" and blank lines are skipped. Appends them to `vectors`. False on a record
// out of order, a length that is not whole bytes, a message shorter than its length or not hex,
// or a digest that is not 64 hex digits; `error` then names the line.
bool Parse(const std::string& text, std::vector<Vector>& vectors, std::string& error);

// The same for the file at `path`; false also when it cannot be read.
bool Read(const std::string& path, std::vector<Vector>& vectors, std::string& error);

// `count` bytes as lower-case hex.
std::string Hex(const uint8_t* bytes, size_t count);

// The digest of `message`, added `piece` bytes at a time (all at once for kWhole), in hex.
const size_t kWhole = 0;
std::string Digest(const std::string& message, size_t piece);

// The pieces every vector is fed in: whole, and with edges before, on and after the block's.
const size_t kPieces[] = {kWhole, 1, 63, 64, 65};

// The first vector whose digest is wrong in some pieces, as "N bytes in pieces of P: digest,
// not expected"; empty when every vector is right in every piece.
std::string FirstWrong(const std::vector<Vector>& vectors);

}  // namespace sha256_vectors
