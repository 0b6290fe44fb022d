// e2e_sha256_paths: the updater's SHA-256 on every compression this processor can run, in the
// Windows build itself (the compiler, the calling convention and the registers of i686 or
// x86-64), under Wine.
//   e2e_sha256_paths VECTORS_FOLDER
// For each compression: NIST's CAVP byte-oriented vectors (SHA256ShortMsg.rsp and
// SHA256LongMsg-subset.rsp in VECTORS_FOLDER) and a million 'a', each fed whole and in pieces of
// 1, 63, 64 and 65 bytes; then random messages of random lengths in random pieces against the
// portable compression (itself checked against the vectors first). One line per compression:
// "ok", "FAIL", or "SKIP" for one this processor cannot run. Exit code 1 on any FAIL.
#include <cstdio>
#include <string>
#include <vector>

#include "sha256/hash.h"
#include "sha256/compress.h"
#include "tests/support/sha256_vectors.h"

namespace {

using sha256_vectors::Vector;

// Random messages up to 20000 bytes in pieces of up to 200 against the portable compression;
// the seed is fixed, so a failure repeats. Empty when all agree.
std::string CheckAgainstPortable(Sha256Compression compression) {
    uint32_t state = 19;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 200; ++round) {
        std::string message(round < 140 ? static_cast<size_t>(round) : next() % 20000, '\0');
        for (char& c : message) {
            c = static_cast<char>(next() >> 24);
        }
        std::string digests[2];
        for (int which = 0; which < 2; ++which) {
            Sha256UseCompression(which == 0 ? kSha256Portable : compression);
            Sha256Context context;
            Sha256Begin(context);
            for (size_t offset = 0; offset < message.size();) {
                size_t piece = next() % 201;
                piece = piece < message.size() - offset ? piece : message.size() - offset;
                Sha256Add(context, message.data() + offset, piece);
                offset += piece;
            }
            uint8_t digest[kSha256DigestSize];
            Sha256End(context, digest);
            digests[which] = sha256_vectors::Hex(digest, sizeof digest);
        }
        if (digests[0] != digests[1]) {
            return std::to_string(message.size()) + " random bytes differ from portable";
        }
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_sha256_paths VECTORS_FOLDER\n");
        return 2;
    }
    std::vector<Vector> vectors;
    std::string folder = argv[1];
    std::string error;
    if (!sha256_vectors::Read(folder + "\\SHA256ShortMsg.rsp", vectors, error) ||
        !sha256_vectors::Read(folder + "\\SHA256LongMsg-subset.rsp", vectors, error) ||
        vectors.size() != 67) {
        std::printf("FAIL the vectors in %s: %u records read %s\n", argv[1],
                    static_cast<unsigned>(vectors.size()), error.c_str());
        return 1;
    }
    vectors.push_back({std::string(1000000, 'a'),
                       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"});
    // Before anything forces one: the hash's own choice on its first use, by the rule.
    Sha256Compression chosen = Sha256CurrentCompression();
    Sha256Compression rule = Sha256Choose(Sha256ReadCpuFeatures());
    int failures = chosen == rule ? 0 : 1;
    std::printf("%s chosen by itself: %s, by the rule: %s\n", chosen == rule ? "ok  " : "FAIL",
                Sha256CompressionName(chosen), Sha256CompressionName(rule));
    for (int c = 0; c < kSha256CompressionCount; ++c) {
        Sha256Compression compression = static_cast<Sha256Compression>(c);
        const char* name = Sha256CompressionName(compression);
        if (!Sha256UseCompression(compression)) {
            std::printf("SKIP %s: this processor (or build) cannot run it\n", name);
            continue;
        }
        std::string wrong = sha256_vectors::FirstWrong(vectors);
        if (wrong.empty() && compression != kSha256Portable) {
            wrong = CheckAgainstPortable(compression);
        }
        if (wrong.empty()) {
            std::printf(
                "ok   %s: %u vectors whole and in pieces of 1, 63, 64, 65; random lengths\n", name,
                static_cast<unsigned>(vectors.size()));
        } else {
            std::printf("FAIL %s: %s\n", name, wrong.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
