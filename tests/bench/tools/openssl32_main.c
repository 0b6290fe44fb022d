/* openssl32: OpenSSL's own 32-bit SHA-256 (Debian's i386 libcrypto), the like-for-like peer of
 * the updater's i686 hash. Built with gcc -m32; C, since only the C compiler has a 32-bit
 * runtime here.
 *   openssl32 OUT MIB RUNS
 * Hashes the same MIB MiB of pseudo-random bytes as hash_bench, RUNS times after one round that
 * is not counted, in 4 MiB steps, and writes hash_bench's line for it to OUT:
 *   openssl32 mbps MEDIAN best BEST digest HEX
 * OpenSSL's choice of code follows OPENSSL_ia32cap, as in the 64-bit library. */
#define _POSIX_C_SOURCE 199309L
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Compare(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 4 || atoi(argv[2]) < 1 || atoi(argv[3]) < 1) {
        fprintf(stderr, "usage: openssl32 OUT MIB RUNS\n");
        return 2;
    }
    const size_t size = (size_t)atoi(argv[2]) << 20;
    const size_t slice = (size_t)4 << 20;
    const int runs = atoi(argv[3]);
    uint8_t* buffer = malloc(size);
    double* mbps = malloc(sizeof(double) * (size_t)runs);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (buffer == NULL || mbps == NULL || context == NULL) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    uint32_t state = 0x9e3779b9; /* xorshift32, as hash_bench fills its buffer */
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        buffer[i] = (uint8_t)(state >> 24);
    }
    unsigned char digest[32];
    for (int round = 0; round <= runs; ++round) {
        unsigned length = 0;
        double started = Now();
        int done = EVP_DigestInit_ex(context, EVP_sha256(), NULL) == 1;
        for (size_t offset = 0; done && offset < size; offset += slice) {
            size_t count = size - offset < slice ? size - offset : slice;
            done = EVP_DigestUpdate(context, buffer + offset, count) == 1;
        }
        done = done && EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 32;
        if (!done) {
            fprintf(stderr, "EVP_Digest failed\n");
            return 1;
        }
        if (round > 0) {
            mbps[round - 1] = (double)size / 1e6 / (Now() - started);
        }
    }
    qsort(mbps, (size_t)runs, sizeof(double), Compare);
    double median = runs % 2 ? mbps[runs / 2] : (mbps[runs / 2 - 1] + mbps[runs / 2]) / 2;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(out, "openssl32 mbps %.1f best %.1f digest ", median, mbps[runs - 1]);
    for (int i = 0; i < 32; ++i) {
        fprintf(out, "%02x", digest[i]);
    }
    fprintf(out, "\n");
    return fclose(out) == 0 ? 0 : 1;
}
