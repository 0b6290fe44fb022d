// Which compression the hash runs: a rule on the CPUID and XGETBV bits alone, so that it can be
// tested with any answer on any processor.
#include "sha256/compress.h"

namespace {

// The order in which the compressions are tried, fastest first.
const Sha256Compression kPreference[kSha256CompressionCount] = {
    kSha256Extensions, kSha256Avx2, kSha256Avx, kSha256Ssse3, kSha256Portable,
};

bool Has(uint32_t bits, uint32_t wanted) { return (bits & wanted) == wanted; }

// The system saves the AVX registers across thread switches: without that, an AVX instruction
// faults or its upper halves change under it, whatever CPUID says of the processor.
bool SystemSavesAvx(const Sha256CpuFeatures& features) {
    return Has(features.leaf1Ecx, kCpuidOsxsave | kCpuidAvx) &&
           (features.xcr0 & (kXcr0Sse | kXcr0Avx)) == (kXcr0Sse | kXcr0Avx);
}

}  // namespace

Sha256CompressFunction Sha256CompressionFunction(Sha256Compression compression) {
    switch (compression) {
        case kSha256Portable:
            return Sha256CompressPortable;
        case kSha256Ssse3:
            return kSha256CompressSsse3;
        case kSha256Avx:
            return kSha256CompressAvx;
        case kSha256Avx2:
            return kSha256CompressAvx2;
        case kSha256Extensions:
            return kSha256CompressExtensions;
    }
    return nullptr;
}

const char* Sha256CompressionName(Sha256Compression compression) {
    switch (compression) {
        case kSha256Portable:
            return "portable";
        case kSha256Ssse3:
            return "ssse3";
        case kSha256Avx:
            return "avx";
        case kSha256Avx2:
            return "avx2";
        case kSha256Extensions:
            return "extensions";
    }
    return "?";
}

bool Sha256CanRun(Sha256Compression compression, const Sha256CpuFeatures& features) {
    switch (compression) {
        case kSha256Portable:
            return true;
        case kSha256Ssse3:
            return Has(features.leaf1Ecx, kCpuidSsse3);
        case kSha256Avx:
            return SystemSavesAvx(features);
        case kSha256Avx2:
            return SystemSavesAvx(features) &&
                   Has(features.leaf7Ebx, kCpuidAvx2 | kCpuidBmi1 | kCpuidBmi2);
        case kSha256Extensions:
            return Has(features.leaf1Ecx, kCpuidSsse3 | kCpuidSse41) &&
                   Has(features.leaf7Ebx, kCpuidSha);
    }
    return false;
}

Sha256Compression Sha256Choose(const Sha256CpuFeatures& features) {
    for (Sha256Compression compression : kPreference) {
        if (Sha256CompressionFunction(compression) != nullptr &&
            Sha256CanRun(compression, features)) {
            return compression;
        }
    }
    return kSha256Portable;
}
