// hash_bench: the updater's SHA-256 over one buffer in memory, on each of its compressions, and
// OpenSSL's where it is linked in (the host build), so all are measured on the same bytes in
// the same process.
//   hash_bench OUT MIB RUNS [METHOD,METHOD,...]
// Fills MIB MiB with pseudo-random bytes and hashes them RUNS times with each method, after one
// round that is not counted. Within a round the methods take turns every 4 MiB (each its own
// digest of the whole buffer), so that a change in the machine's load falls on all of them
// alike; a method's figure for the round is the buffer's size over its time in it. Writes one
// line per method to OUT, the median and the best of its rounds:
//   METHOD mbps MEDIAN best BEST digest HEX
// METHOD is a compression of the updater's hash that this processor can run (portable, ssse3,
// avx, avx2, extensions) or openssl; all of them, or those named. MB are 10^6 bytes. Exit code
// 0 only when every method gave the same digest.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef HASH_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

#include "sha256/hash.h"
#include "sha256/compress.h"

namespace {

const int kOpenSsl = -1;  // the method that is not one of the updater's compressions

const size_t kSlice = 4 << 20;  // bytes each method hashes in its turn

struct Method {
    std::string name;
    int compression;  // a Sha256Compression, or kOpenSsl
    std::vector<double> mbps;
    std::string digest;
    double seconds;  // in the current round
    Sha256Context context;
#ifdef HASH_BENCH_OPENSSL
    EVP_MD_CTX* openssl;
#endif
};

// Begins (`bytes` null), continues or ends (`digest` given) the method's digest.
bool Step(Method& method, const uint8_t* bytes, size_t count, uint8_t* digest) {
    if (method.compression == kOpenSsl) {
#ifdef HASH_BENCH_OPENSSL
        unsigned size = 0;
        if (bytes == nullptr && digest == nullptr) {
            return EVP_DigestInit_ex(method.openssl, EVP_sha256(), nullptr) == 1;
        }
        if (digest == nullptr) {
            return EVP_DigestUpdate(method.openssl, bytes, count) == 1;
        }
        return EVP_DigestFinal_ex(method.openssl, digest, &size) == 1 && size == kSha256DigestSize;
#else
        return false;
#endif
    }
    if (!Sha256UseCompression(static_cast<Sha256Compression>(method.compression))) {
        return false;
    }
    if (bytes == nullptr && digest == nullptr) {
        Sha256Begin(method.context);
    } else if (digest == nullptr) {
        Sha256Add(method.context, bytes, count);
    } else {
        Sha256End(method.context, digest);
    }
    return true;
}

// Runs one step of the method, adding its time to the round's.
bool Timed(Method& method, const uint8_t* bytes, size_t count, uint8_t* digest) {
    auto start = std::chrono::steady_clock::now();
    bool done = Step(method, bytes, count, digest);
    method.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
        std::fprintf(stderr, "%s failed\n", method.name.c_str());
    }
    return done;
}

bool Wanted(const char* list, const std::string& name) {
    return list == nullptr ||
           (std::string(",") + list + ",").find("," + name + ",") != std::string::npos;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || std::atoi(argv[2]) < 1 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: hash_bench OUT MIB RUNS [METHOD,METHOD,...]\n");
        return 2;
    }
    size_t size = static_cast<size_t>(std::atoi(argv[2])) << 20;
    int runs = std::atoi(argv[3]);
    std::vector<uint8_t> buffer(size);
    uint32_t state = 0x9e3779b9;  // xorshift32: the same bytes in every run
    for (uint8_t& byte : buffer) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }

    const char* wanted = argc == 5 ? argv[4] : nullptr;
    std::vector<Method> methods;
    for (int c = 0; c < kSha256CompressionCount; ++c) {
        Sha256Compression compression = static_cast<Sha256Compression>(c);
        if (Sha256UseCompression(compression) &&
            Wanted(wanted, Sha256CompressionName(compression))) {
            methods.push_back(Method());
            methods.back().name = Sha256CompressionName(compression);
            methods.back().compression = c;
        }
    }
#ifdef HASH_BENCH_OPENSSL
    if (Wanted(wanted, "openssl")) {
        methods.push_back(Method());
        methods.back().name = "openssl";
        methods.back().compression = kOpenSsl;
        methods.back().openssl = EVP_MD_CTX_new();
    }
#endif
    if (methods.empty()) {
        std::fprintf(stderr, "no method to measure\n");
        return 2;
    }
    for (int round = 0; round <= runs; ++round) {
        for (Method& method : methods) {
            method.seconds = 0;
            if (!Timed(method, nullptr, 0, nullptr)) {
                return 1;
            }
        }
        for (size_t offset = 0; offset < size; offset += kSlice) {
            size_t count = std::min(kSlice, size - offset);
            for (Method& method : methods) {
                if (!Timed(method, buffer.data() + offset, count, nullptr)) {
                    return 1;
                }
            }
        }
        for (Method& method : methods) {
            uint8_t digest[kSha256DigestSize];
            if (!Timed(method, nullptr, 0, digest)) {
                return 1;
            }
            method.digest = Hex(digest, sizeof digest);
            if (round > 0) {
                method.mbps.push_back(static_cast<double>(size) / 1e6 / method.seconds);
            }
        }
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool same = true;
    for (const Method& method : methods) {
        double best = *std::max_element(method.mbps.begin(), method.mbps.end());
        std::fprintf(out, "%s mbps %.1f best %.1f digest %s\n", method.name.c_str(),
                     Median(method.mbps), best, method.digest.c_str());
        same = same && method.digest == methods[0].digest;
    }
    if (!same) {
        std::fprintf(stderr, "the methods' digests differ\n");
    }
    return std::fclose(out) == 0 && same ? 0 : 1;
}
