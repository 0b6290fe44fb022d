// The compressions behind sha256/hash.h, and the choice between them. Only the hash itself and
// its tests and bench include this; the updater's logic sees sha256/hash.h alone.
#pragma once

#include <cstddef>
#include <cstdint>

const size_t kSha256BlockSize = 64;

// The 64 round constants, shared by every compression.
extern const uint32_t kSha256RoundConstants[64];

// Runs the compression over `blockCount` consecutive 64-byte blocks.
typedef void (*Sha256CompressFunction)(uint32_t state[8], const uint8_t* blocks, size_t blockCount);

// Every compression, from the slowest to the fastest on processors that can run them all.
enum Sha256Compression {
    kSha256Portable,    // plain C++, any processor
    kSha256Ssse3,       // schedule four words at a time in SSE registers, rounds in general ones
    kSha256Avx,         // the same in AVX's three-operand encoding
    kSha256Avx2,        // schedule of two blocks at once in AVX2 registers, rounds with BMI
    kSha256Extensions,  // the x86 SHA extensions
};
const int kSha256CompressionCount = 5;

void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t blockCount);

// The x86 compressions; null where this build has none (other processors).
extern const Sha256CompressFunction kSha256CompressSsse3;
extern const Sha256CompressFunction kSha256CompressAvx;
extern const Sha256CompressFunction kSha256CompressAvx2;
extern const Sha256CompressFunction kSha256CompressExtensions;

// The compression's function in this build, null when the build has none.
Sha256CompressFunction Sha256CompressionFunction(Sha256Compression compression);

// A short name for tests and the bench: "portable", "ssse3", "avx", "avx2", "extensions".
const char* Sha256CompressionName(Sha256Compression compression);

// What the processor and the system report, as CPUID and XGETBV give it.
struct Sha256CpuFeatures {
    uint32_t leaf1Ecx;  // CPUID leaf 1, ECX
    uint32_t leaf7Ebx;  // CPUID leaf 7 subleaf 0, EBX; 0 where the processor has no leaf 7
    uint64_t xcr0;      // XGETBV of XCR0: the registers the system saves; 0 without OSXSAVE
};

// CPUID leaf 1, ECX.
const uint32_t kCpuidSsse3 = 1u << 9;
const uint32_t kCpuidSse41 = 1u << 19;
const uint32_t kCpuidOsxsave = 1u << 27;
const uint32_t kCpuidAvx = 1u << 28;
// CPUID leaf 7, EBX.
const uint32_t kCpuidBmi1 = 1u << 3;
const uint32_t kCpuidAvx2 = 1u << 5;
const uint32_t kCpuidBmi2 = 1u << 8;
const uint32_t kCpuidSha = 1u << 29;
// XCR0: the system saves the SSE registers and the upper halves of the AVX ones.
const uint64_t kXcr0Sse = 1u << 1;
const uint64_t kXcr0Avx = 1u << 2;

// This processor's answers; all zero on other processors.
Sha256CpuFeatures Sha256ReadCpuFeatures();

// Whether a processor and system with `features` can run `compression` (portable: always).
bool Sha256CanRun(Sha256Compression compression, const Sha256CpuFeatures& features);

// The fastest compression of this build that `features` allow.
Sha256Compression Sha256Choose(const Sha256CpuFeatures& features);

// Makes the hash use `compression` from now on, when this build has it and this processor can run
// it; returns whether it does. For the tests and the bench: the hash chooses by itself otherwise.
bool Sha256UseCompression(Sha256Compression compression);

// The compression the hash uses now (chosen on first use).
Sha256Compression Sha256CurrentCompression();
