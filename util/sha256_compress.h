// The two compressions behind util/sha256.h, and the choice between them. Only the hash itself and
// its tests and bench include this; the updater's logic sees util/sha256.h alone.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t kSha256BlockSize = 64;

// The 64 round constants, shared by both compressions.
extern const uint32_t kSha256RoundConstants[64];

// Runs the compression over `blockCount` consecutive 64-byte blocks.
typedef void (*Sha256CompressFunction)(uint32_t state[8], const uint8_t* blocks, size_t blockCount);

void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t blockCount);

// The compression on the x86 SHA extensions; null where this build has none.
extern const Sha256CompressFunction kSha256CompressExtensions;

// Whether this processor can run kSha256CompressExtensions (SHA and SSE4.1).
bool Sha256ExtensionsAvailable();

// Makes the hash use the extensions (when `use` and they are available) or the portable code from
// now on; returns whether the extensions are now used. The hash chooses by itself otherwise.
bool Sha256UseExtensions(bool use);
