// SHA-256 of a stream of bytes, added in pieces of any size. The compression is chosen once, by
// what the processor and the system allow: the x86 SHA extensions, else AVX2, AVX or SSSE3 code,
// else portable code (sha256/compress.h); all give the same digest.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t kSha256DigestSize = 32;

struct Sha256Context {
    uint32_t state[8];
    uint64_t length;  // bytes added so far
    uint8_t block[64];
    size_t blockUsed;
};

// Starts a new digest in `context`.
void Sha256Begin(Sha256Context& context);

// Adds `count` bytes; `bytes` may be null when `count` is 0.
void Sha256Add(Sha256Context& context, const void* bytes, size_t count);

// Pads, writes the digest, and leaves the context to be begun again.
void Sha256End(Sha256Context& context, uint8_t digest[kSha256DigestSize]);
