// The SHA-256 compression in plain C++, for any processor.
#include "sha256/compress.h"
#include "sha256/rounds.h"

const uint32_t kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

inline uint32_t LoadBigEndian(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

inline uint32_t SmallSigma0(uint32_t x) {
    return Sha256RotateRight(x, 7) ^ Sha256RotateRight(x, 18) ^ (x >> 3);
}

inline uint32_t SmallSigma1(uint32_t x) {
    return Sha256RotateRight(x, 17) ^ Sha256RotateRight(x, 19) ^ (x >> 10);
}

// The whole message schedule first, each word already added to its round constant, then the
// rounds on it: the rounds then need no register for the schedule, which on i686 (seven general
// registers) keeps more of the state out of memory. The rounds take the rotations in the direct
// form (see sha256/rounds.h).
void CompressBlock(uint32_t state[8], Sha256WorkingState& s, const uint8_t* block) {
    uint32_t words[64];
    uint32_t scheduled[64];
    for (unsigned t = 0; t < 16; ++t) {
        words[t] = LoadBigEndian(block + 4 * t);
    }
#pragma GCC unroll 16
    for (unsigned t = 16; t < 64; ++t) {
        words[t] =
            SmallSigma1(words[t - 2]) + words[t - 7] + SmallSigma0(words[t - 15]) + words[t - 16];
    }
    for (unsigned t = 0; t < 64; ++t) {
        scheduled[t] = words[t] + kSha256RoundConstants[t];
    }
    uint32_t bc = s.b ^ s.c;
    for (unsigned t = 0; t < 64; t += 16) {
        Sha256SixteenRounds<true>(s, bc, scheduled + t, 4);
    }
    Sha256AddToState(state, s);
}

}  // namespace

void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    Sha256WorkingState s = {state[0], state[1], state[2], state[3],
                            state[4], state[5], state[6], state[7]};
    for (size_t i = 0; i < blockCount; ++i) {
        CompressBlock(state, s, blocks + i * kSha256BlockSize);
    }
}
