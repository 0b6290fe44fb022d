// The SHA-256 rounds in general registers, for the compressions that compute the message
// schedule first (in vector registers, or in plain C++ for the portable one) and leave each word,
// already added to its round constant, in memory for the rounds to read.
#pragma once

#include <cstddef>
#include <cstdint>

#define SHA256_ROUNDS_INLINE __attribute__((always_inline)) inline

SHA256_ROUNDS_INLINE uint32_t Sha256RotateRight(uint32_t value, unsigned bits) {
    return (value >> bits) | (value << (32 - bits));
}

// One round. Only d and h change: the caller passes the names rotated for the next round, so no
// variable is ever copied. `bc` holds b ^ c on entry and a ^ b on return, which is the next
// round's b ^ c: the majority then costs three operations. With `kThreeOperandRotate` (BMI2's
// rorx) the sums of rotations are taken directly; without it each rotation needs a copy, and the
// nested form (one rotation applied to the sum of the others) needs fewer instructions. The
// portable compression takes the direct form all the same: it measured about 5 % faster so, on
// i686 and on x86-64.
template <bool kThreeOperandRotate>
SHA256_ROUNDS_INLINE void Sha256Round(uint32_t a, uint32_t b, uint32_t /* c, in bc */, uint32_t& d,
                                      uint32_t e, uint32_t f, uint32_t g, uint32_t& h, uint32_t& bc,
                                      uint32_t wordPlusConstant) {
    uint32_t sigma1, sigma0, choose;
    if (kThreeOperandRotate) {
        sigma1 = Sha256RotateRight(e, 6) ^ Sha256RotateRight(e, 11) ^ Sha256RotateRight(e, 25);
        sigma0 = Sha256RotateRight(a, 2) ^ Sha256RotateRight(a, 13) ^ Sha256RotateRight(a, 22);
        // BMI's andn: the two halves never share a bit, so they can be added instead of joined.
        choose = (e & f) + (~e & g);
    } else {
        sigma1 = Sha256RotateRight(Sha256RotateRight(Sha256RotateRight(e, 14) ^ e, 5) ^ e, 6);
        sigma0 = Sha256RotateRight(Sha256RotateRight(Sha256RotateRight(a, 9) ^ a, 11) ^ a, 2);
        choose = ((f ^ g) & e) ^ g;
    }
    h += wordPlusConstant + choose + sigma1;
    d += h;
    uint32_t ab = a ^ b;
    h += sigma0 + ((ab & bc) ^ b);
    bc = ab;
}

// Four rounds; on return the names stand four places on: the next call takes (e, f, g, h, a, b,
// c, d).
template <bool kThreeOperandRotate>
SHA256_ROUNDS_INLINE void Sha256FourRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                           uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h,
                                           uint32_t& bc, const uint32_t* wordsPlusConstants) {
    Sha256Round<kThreeOperandRotate>(a, b, c, d, e, f, g, h, bc, wordsPlusConstants[0]);
    Sha256Round<kThreeOperandRotate>(h, a, b, c, d, e, f, g, bc, wordsPlusConstants[1]);
    Sha256Round<kThreeOperandRotate>(g, h, a, b, c, d, e, f, bc, wordsPlusConstants[2]);
    Sha256Round<kThreeOperandRotate>(f, g, h, a, b, c, d, e, bc, wordsPlusConstants[3]);
}

// The state in eight variables, and back.
struct Sha256WorkingState {
    uint32_t a, b, c, d, e, f, g, h;
};

// A block's result added to the state, which the next block starts from.
SHA256_ROUNDS_INLINE void Sha256AddToState(uint32_t state[8], Sha256WorkingState& s) {
    s.a = state[0] += s.a;
    s.b = state[1] += s.b;
    s.c = state[2] += s.c;
    s.d = state[3] += s.d;
    s.e = state[4] += s.e;
    s.f = state[5] += s.f;
    s.g = state[6] += s.g;
    s.h = state[7] += s.h;
}

// Sixteen rounds on words already scheduled; the names come back to where they started.
template <bool kThreeOperandRotate>
SHA256_ROUNDS_INLINE void Sha256SixteenRounds(Sha256WorkingState& s, uint32_t& bc,
                                              const uint32_t* wordsPlusConstants, size_t stride) {
    Sha256FourRounds<kThreeOperandRotate>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc,
                                          wordsPlusConstants);
    Sha256FourRounds<kThreeOperandRotate>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc,
                                          wordsPlusConstants + stride);
    Sha256FourRounds<kThreeOperandRotate>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc,
                                          wordsPlusConstants + 2 * stride);
    Sha256FourRounds<kThreeOperandRotate>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc,
                                          wordsPlusConstants + 3 * stride);
}
