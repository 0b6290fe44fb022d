// The SHA-256 compression for processors without the SHA extensions, on SSSE3 and on AVX: the
// message schedule four words at a time in SSE registers, the rounds in general registers.
// Each step of the schedule runs beside the four rounds before it, which have no use for its
// result: the processor works on both at once. One body serves both; in the AVX function the
// compiler encodes the same operations with three operands and needs fewer copies.
#include "sha256/compress.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "sha256/rounds.h"

namespace {

#define XMM_INLINE __attribute__((target("ssse3"), always_inline)) inline

// σ0 of four words: rotations by 7 and 18 and a shift by 3 (SSE has shifts only).
XMM_INLINE __m128i SmallSigma0(__m128i x) {
    __m128i rotate7 = _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
    __m128i rotate18 = _mm_or_si128(_mm_srli_epi32(x, 18), _mm_slli_epi32(x, 14));
    return _mm_xor_si128(_mm_xor_si128(rotate7, rotate18), _mm_srli_epi32(x, 3));
}

// σ1 of the words in lanes 0 and 2, each given twice (lanes 0 and 1, 2 and 3): a 64-bit shift
// of a word beside itself is a rotation of it. The results are in lanes 0 and 2.
XMM_INLINE __m128i SmallSigma1OfPairs(__m128i doubled) {
    return _mm_xor_si128(_mm_xor_si128(_mm_srli_epi64(doubled, 17), _mm_srli_epi64(doubled, 19)),
                         _mm_srli_epi32(doubled, 10));
}

// The next four words of the schedule from the sixteen before them, oldest first. σ1 needs the
// word two places back, so the first two new words are made first and give the last two theirs.
XMM_INLINE __m128i NextWords(__m128i w0, __m128i w4, __m128i w8, __m128i w12) {
    // Lanes 0 and 2 to lanes 0 and 1, or to lanes 2 and 3; the other two lanes zero.
    const __m128i toLow = _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8, 3, 2, 1, 0);
    const __m128i toHigh = _mm_set_epi8(11, 10, 9, 8, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i sum = _mm_add_epi32(_mm_add_epi32(w0, _mm_alignr_epi8(w12, w8, 4)),
                                SmallSigma0(_mm_alignr_epi8(w4, w0, 4)));
    __m128i low = _mm_add_epi32(
        sum, _mm_shuffle_epi8(SmallSigma1OfPairs(_mm_shuffle_epi32(w12, 0xfa)), toLow));
    __m128i high = _mm_shuffle_epi8(SmallSigma1OfPairs(_mm_shuffle_epi32(low, 0x50)), toHigh);
    return _mm_add_epi32(low, high);
}

XMM_INLINE void StorePlusConstants(uint32_t* out, __m128i words, size_t first) {
    __m128i constants =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + first));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(words, constants));
}

XMM_INLINE void CompressFourWide(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    // Big-endian words from the block.
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    alignas(16) uint32_t scheduled[64];
    Sha256WorkingState s = {state[0], state[1], state[2], state[3],
                            state[4], state[5], state[6], state[7]};
    for (size_t n = 0; n < blockCount; ++n) {
        const __m128i* block = reinterpret_cast<const __m128i*>(blocks + n * kSha256BlockSize);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(block), byteSwap);
        __m128i w4 = _mm_shuffle_epi8(_mm_loadu_si128(block + 1), byteSwap);
        __m128i w8 = _mm_shuffle_epi8(_mm_loadu_si128(block + 2), byteSwap);
        __m128i w12 = _mm_shuffle_epi8(_mm_loadu_si128(block + 3), byteSwap);
        StorePlusConstants(scheduled, w0, 0);
        StorePlusConstants(scheduled + 4, w4, 4);
        StorePlusConstants(scheduled + 8, w8, 8);
        StorePlusConstants(scheduled + 12, w12, 12);
        uint32_t bc = s.b ^ s.c;
        // Rounds 0 to 47, each four beside the schedule's words sixteen ahead.
        for (size_t t = 0; t < 48; t += 16) {
            const uint32_t* now = scheduled + t;
            w0 = NextWords(w0, w4, w8, w12);
            StorePlusConstants(scheduled + t + 16, w0, t + 16);
            Sha256FourRounds<false>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc, now);
            w4 = NextWords(w4, w8, w12, w0);
            StorePlusConstants(scheduled + t + 20, w4, t + 20);
            Sha256FourRounds<false>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc, now + 4);
            w8 = NextWords(w8, w12, w0, w4);
            StorePlusConstants(scheduled + t + 24, w8, t + 24);
            Sha256FourRounds<false>(s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h, bc, now + 8);
            w12 = NextWords(w12, w0, w4, w8);
            StorePlusConstants(scheduled + t + 28, w12, t + 28);
            Sha256FourRounds<false>(s.e, s.f, s.g, s.h, s.a, s.b, s.c, s.d, bc, now + 12);
        }
        Sha256SixteenRounds<false>(s, bc, scheduled + 48, 4);
        Sha256AddToState(state, s);
    }
}

__attribute__((target("ssse3"))) void CompressSsse3(uint32_t state[8], const uint8_t* blocks,
                                                    size_t blockCount) {
    CompressFourWide(state, blocks, blockCount);
}

__attribute__((target("avx"))) void CompressAvx(uint32_t state[8], const uint8_t* blocks,
                                                size_t blockCount) {
    CompressFourWide(state, blocks, blockCount);
}

}  // namespace

const Sha256CompressFunction kSha256CompressSsse3 = CompressSsse3;
const Sha256CompressFunction kSha256CompressAvx = CompressAvx;

#else

const Sha256CompressFunction kSha256CompressSsse3 = nullptr;
const Sha256CompressFunction kSha256CompressAvx = nullptr;

#endif
