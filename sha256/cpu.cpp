// What this processor and system report to the hash's choice of compression: CPUID, and XGETBV
// where the system has enabled it. Other processors report nothing.
#include "sha256/compress.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

// XGETBV exists only where the system has turned on XSAVE (OSXSAVE); the caller checks first.
__attribute__((target("xsave"))) uint64_t ReadXcr0() { return _xgetbv(0); }

}  // namespace

Sha256CpuFeatures Sha256ReadCpuFeatures() {
    Sha256CpuFeatures features = {0, 0, 0};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    features.leaf1Ecx = ecx;
    // Zero where the processor's highest leaf is below 7.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        features.leaf7Ebx = ebx;
    }
    if ((features.leaf1Ecx & kCpuidOsxsave) != 0) {
        features.xcr0 = ReadXcr0();
    }
    return features;
}

#else

Sha256CpuFeatures Sha256ReadCpuFeatures() {
    Sha256CpuFeatures features = {0, 0, 0};
    return features;
}

#endif
