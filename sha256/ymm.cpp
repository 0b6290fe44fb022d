// The SHA-256 compression on AVX2 with BMI1 and BMI2, for processors without the SHA extensions:
// the message schedule of two blocks at once, one in each half of the AVX2 registers (whose
// shifts and byte moves stay within their halves), and the rounds in general registers with
// rorx and andn. The first block's rounds run beside the schedule of both; the second block's
// rounds then find all their words ready.
#include "sha256/compress.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "sha256/rounds.h"

namespace {

#define YMM_INLINE __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline

// The words of a group of four for both blocks: the first block's four, then the second's.
const size_t kGroupStride = 8;

// σ0 of four words of each block: rotations by 7 and 18 and a shift by 3.
YMM_INLINE __m256i SmallSigma0(__m256i x) {
    __m256i rotate7 = _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
    __m256i rotate18 = _mm256_or_si256(_mm256_srli_epi32(x, 18), _mm256_slli_epi32(x, 14));
    return _mm256_xor_si256(_mm256_xor_si256(rotate7, rotate18), _mm256_srli_epi32(x, 3));
}

// σ1 of the words in lanes 0 and 2 of each half, each given twice: a 64-bit shift of a word
// beside itself is a rotation of it.
YMM_INLINE __m256i SmallSigma1OfPairs(__m256i doubled) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_srli_epi64(doubled, 17), _mm256_srli_epi64(doubled, 19)),
        _mm256_srli_epi32(doubled, 10));
}

// The next four words of each block's schedule from the sixteen before them, as in the SSE
// compression (sha256/xmm.cpp), in both halves at once.
YMM_INLINE __m256i NextWords(__m256i w0, __m256i w4, __m256i w8, __m256i w12) {
    const __m256i toLow = _mm256_broadcastsi128_si256(
        _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8, 3, 2, 1, 0));
    const __m256i toHigh = _mm256_broadcastsi128_si256(
        _mm_set_epi8(11, 10, 9, 8, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1));
    __m256i sum = _mm256_add_epi32(_mm256_add_epi32(w0, _mm256_alignr_epi8(w12, w8, 4)),
                                   SmallSigma0(_mm256_alignr_epi8(w4, w0, 4)));
    __m256i low = _mm256_add_epi32(
        sum, _mm256_shuffle_epi8(SmallSigma1OfPairs(_mm256_shuffle_epi32(w12, 0xfa)), toLow));
    __m256i high = _mm256_shuffle_epi8(SmallSigma1OfPairs(_mm256_shuffle_epi32(low, 0x50)), toHigh);
    return _mm256_add_epi32(low, high);
}

// Sixteen bytes of each block, as big-endian words.
YMM_INLINE __m256i LoadWords(const uint8_t* first, const uint8_t* second, size_t offset) {
    const __m256i byteSwap = _mm256_broadcastsi128_si256(
        _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
    __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + offset))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + offset)), 1);
    return _mm256_shuffle_epi8(both, byteSwap);
}

YMM_INLINE void StorePlusConstants(uint32_t* scheduled, __m256i words, size_t first) {
    __m256i constants = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + first)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(scheduled + first / 4 * kGroupStride),
                        _mm256_add_epi32(words, constants));
}

__attribute__((target("avx2,bmi,bmi2"))) void CompressAvx2(uint32_t state[8], const uint8_t* blocks,
                                                           size_t blockCount) {
    // On a cache line of its own: a store of 32 bytes across two lines costs about twice one
    // within a line, and with 16-byte alignment half of them would cross (5% of the time).
    alignas(64) uint32_t scheduled[16 * kGroupStride];
    Sha256WorkingState s = {state[0], state[1], state[2], state[3],
                            state[4], state[5], state[6], state[7]};
    for (size_t n = 0; n < blockCount; n += 2) {
        const uint8_t* first = blocks + n * kSha256BlockSize;
        // A last block alone is scheduled twice, and its second copy's rounds are not run.
        bool pair = n + 1 < blockCount;
        const uint8_t* second = pair ? first + kSha256BlockSize : first;
        __m256i w0 = LoadWords(first, second, 0);
        __m256i w4 = LoadWords(first, second, 16);
        __m256i w8 = LoadWords(first, second, 32);
        __m256i w12 = LoadWords(first, second, 48);
        StorePlusConstants(scheduled, w0, 0);
        StorePlusConstants(scheduled, w4, 4);
        StorePlusConstants(scheduled, w8, 8);
        StorePlusConstants(scheduled, w12, 12);
        uint32_t bc = s.b ^ s.c;
        for (size_t t = 0; t < 48; t += 16) {
            const uint32_t* now = scheduled + t / 4 * kGroupStride;
            w0 = NextWords(w0, w4, w8, w12);
            StorePlusConstants(scheduled, w0, t + 16);
            Sha256FourRounds<true>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc, now);
            w4 = NextWords(w4, w8, w12, w0);
            StorePlusConstants(scheduled, w4, t + 20);
            Sha256FourRounds<true>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc, now + kGroupStride);
            w8 = NextWords(w8, w12, w0, w4);
            StorePlusConstants(scheduled, w8, t + 24);
            Sha256FourRounds<true>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc,
                                   now + 2 * kGroupStride);
            w12 = NextWords(w12, w0, w4, w8);
            StorePlusConstants(scheduled, w12, t + 28);
            Sha256FourRounds<true>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc,
                                   now + 3 * kGroupStride);
        }
        Sha256SixteenRounds<true>(s, bc, scheduled + 12 * kGroupStride, kGroupStride);
        Sha256AddToState(state, s);
        if (!pair) {
            break;
        }
        bc = s.b ^ s.c;
        for (size_t t = 0; t < 64; t += 16) {
            Sha256SixteenRounds<true>(s, bc, scheduled + t / 4 * kGroupStride + 4, kGroupStride);
        }
        Sha256AddToState(state, s);
    }
}

}  // namespace

const Sha256CompressFunction kSha256CompressAvx2 = CompressAvx2;

#else

const Sha256CompressFunction kSha256CompressAvx2 = nullptr;

#endif
