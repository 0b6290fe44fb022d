// The SHA-256 compression on the x86 SHA extensions (with SSSE3 and SSE4.1). Other processors
// have none.
#include "sha256/compress.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

namespace {

// The next four message words: the schedule's recurrence on the sixteen words before them,
// held in four registers of four (`oldest` is overwritten by the result).
__attribute__((target("sha,sse4.1"))) inline __m128i NextMessageWords(__m128i oldest, __m128i older,
                                                                      __m128i newer,
                                                                      __m128i newest) {
    __m128i sum =
        _mm_add_epi32(_mm_sha256msg1_epu32(oldest, older), _mm_alignr_epi8(newest, newer, 4));
    return _mm_sha256msg2_epu32(sum, newest);
}

__attribute__((target("sha,sse4.1"))) void CompressExtensions(uint32_t state[8],
                                                              const uint8_t* blocks,
                                                              size_t blockCount) {
    // Big-endian words from the block, in the instructions' lane order.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (size_t b = 0; b < blockCount; ++b) {
        const __m128i* block = reinterpret_cast<const __m128i*>(blocks + b * kSha256BlockSize);
        __m128i savedAbef = abef;
        __m128i savedCdgh = cdgh;
        __m128i words[4];
        for (int i = 0; i < 4; ++i) {
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(block + i), byteSwap);
        }
        // Sixteen steps of four rounds; unrolled, the ring of words stays in registers.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (i >= 4) {
                words[i & 3] = NextMessageWords(words[i & 3], words[(i + 1) & 3],
                                                words[(i + 2) & 3], words[(i + 3) & 3]);
            }
            __m128i constants =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * i));
            __m128i input = _mm_add_epi32(words[i & 3], constants);
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(input, 0x0e));
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    // Back to the order of the words in `state`.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace

const Sha256CompressFunction kSha256CompressExtensions = CompressExtensions;

#else

const Sha256CompressFunction kSha256CompressExtensions = nullptr;

#endif
