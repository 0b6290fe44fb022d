// hash_bench: the updater's SHA-256 over one buffer in memory, on each of its compressions, and
// OpenSSL's where it is linked in (the host build), so the three are measured on the same bytes
// in the same process.
//   hash_bench OUT MIB RUNS
// Fills MIB MiB with pseudo-random bytes and hashes them RUNS times with each method, taking
// turns, after one round that is not counted. Writes one line per method to OUT:
//   METHOD mbps MEDIAN digest HEX
// METHOD is portable, extensions (only where the processor has them) or openssl; MB are 10^6
// bytes. Exit code 0 only when every method gave the same digest.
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

#include "util/sha256.h"
#include "util/sha256_compress.h"

namespace {

struct Method {
    const char* name;
    bool (*hash)(const std::vector<uint8_t>& buffer, uint8_t digest[kSha256DigestSize]);
    std::vector<double> mbps;
    std::string digest;
};

bool ProjectHash(const std::vector<uint8_t>& buffer, uint8_t digest[kSha256DigestSize]) {
    Sha256Context context;
    Sha256Begin(context);
    Sha256Add(context, buffer.data(), buffer.size());
    Sha256End(context, digest);
    return true;
}

bool Portable(const std::vector<uint8_t>& buffer, uint8_t digest[kSha256DigestSize]) {
    Sha256UseExtensions(false);
    return ProjectHash(buffer, digest);
}

bool Extensions(const std::vector<uint8_t>& buffer, uint8_t digest[kSha256DigestSize]) {
    return Sha256UseExtensions(true) && ProjectHash(buffer, digest);
}

#ifdef HASH_BENCH_OPENSSL
bool OpenSsl(const std::vector<uint8_t>& buffer, uint8_t digest[kSha256DigestSize]) {
    unsigned size = 0;
    return EVP_Digest(buffer.data(), buffer.size(), digest, &size, EVP_sha256(), nullptr) == 1 &&
           size == kSha256DigestSize;
}
#endif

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
    if (argc != 4 || std::atoi(argv[2]) < 1 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: hash_bench OUT MIB RUNS\n");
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

    std::vector<Method> methods = {{"portable", Portable, {}, {}}};
    if (Sha256UseExtensions(true)) {
        methods.push_back({"extensions", Extensions, {}, {}});
    }
#ifdef HASH_BENCH_OPENSSL
    methods.push_back({"openssl", OpenSsl, {}, {}});
#endif
    for (int round = 0; round <= runs; ++round) {
        for (Method& method : methods) {
            uint8_t digest[kSha256DigestSize];
            auto start = std::chrono::steady_clock::now();
            bool hashed = method.hash(buffer, digest);
            auto end = std::chrono::steady_clock::now();
            if (!hashed) {
                std::fprintf(stderr, "%s failed\n", method.name);
                return 1;
            }
            double seconds = std::chrono::duration<double>(end - start).count();
            method.digest = Hex(digest, sizeof digest);
            if (round > 0) {
                method.mbps.push_back(static_cast<double>(size) / 1e6 / seconds);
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
        std::fprintf(out, "%s mbps %.1f digest %s\n", method.name, Median(method.mbps),
                     method.digest.c_str());
        same = same && method.digest == methods[0].digest;
    }
    if (!same) {
        std::fprintf(stderr, "the methods' digests differ\n");
    }
    return std::fclose(out) == 0 && same ? 0 : 1;
}
