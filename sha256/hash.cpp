#include "sha256/hash.h"

#include <cstring>

#include "sha256/compress.h"

namespace {

const uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// Where the message length goes in the last block: its final 8 bytes.
const size_t kLengthOffset = kSha256BlockSize - 8;

// Chosen on the first digest; the processor does not change under a running process.
Sha256Compression CurrentCompression = kSha256Portable;
Sha256CompressFunction CurrentFunction = nullptr;

Sha256CompressFunction Compression() {
    if (CurrentFunction == nullptr) {
        Sha256CpuFeatures features = Sha256ReadCpuFeatures();
#ifdef UPDATER_SHA256_WITHOUT_EXTENSIONS
        // A bench build only: the updater as it runs on a processor without the SHA extensions.
        features.leaf7Ebx &= ~kCpuidSha;
#endif
        CurrentCompression = Sha256Choose(features);
        CurrentFunction = Sha256CompressionFunction(CurrentCompression);
    }
    return CurrentFunction;
}

}  // namespace

bool Sha256UseCompression(Sha256Compression compression) {
    Sha256CompressFunction function = Sha256CompressionFunction(compression);
    if (function == nullptr || !Sha256CanRun(compression, Sha256ReadCpuFeatures())) {
        return false;
    }
    CurrentCompression = compression;
    CurrentFunction = function;
    return true;
}

Sha256Compression Sha256CurrentCompression() {
    Compression();
    return CurrentCompression;
}

void Sha256Begin(Sha256Context& context) {
    memcpy(context.state, kInitialState, sizeof context.state);
    context.length = 0;
    context.blockUsed = 0;
}

void Sha256Add(Sha256Context& context, const void* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    Sha256CompressFunction compress = Compression();
    const uint8_t* next = static_cast<const uint8_t*>(bytes);
    context.length += count;
    if (context.blockUsed > 0) {
        size_t room = kSha256BlockSize - context.blockUsed;
        size_t taken = count < room ? count : room;
        memcpy(context.block + context.blockUsed, next, taken);
        context.blockUsed += taken;
        next += taken;
        count -= taken;
        if (context.blockUsed < kSha256BlockSize) {
            return;
        }
        compress(context.state, context.block, 1);
        context.blockUsed = 0;
    }
    // Whole blocks straight from the caller's buffer, without a copy.
    size_t wholeBlocks = count / kSha256BlockSize;
    if (wholeBlocks > 0) {
        compress(context.state, next, wholeBlocks);
        next += wholeBlocks * kSha256BlockSize;
        count -= wholeBlocks * kSha256BlockSize;
    }
    memcpy(context.block, next, count);
    context.blockUsed = count;
}

void Sha256End(Sha256Context& context, uint8_t digest[kSha256DigestSize]) {
    Sha256CompressFunction compress = Compression();
    uint64_t bitLength = context.length * 8;
    // A 1 bit, zeros up to the length field, and the length in bits, big-endian; when the length
    // field no longer fits behind the 1 bit, the padding runs into one more block.
    context.block[context.blockUsed] = 0x80;
    context.blockUsed += 1;
    if (context.blockUsed > kLengthOffset) {
        memset(context.block + context.blockUsed, 0, kSha256BlockSize - context.blockUsed);
        compress(context.state, context.block, 1);
        context.blockUsed = 0;
    }
    memset(context.block + context.blockUsed, 0, kLengthOffset - context.blockUsed);
    for (size_t i = 0; i < 8; ++i) {
        context.block[kLengthOffset + i] = static_cast<uint8_t>(bitLength >> (56 - 8 * i));
    }
    compress(context.state, context.block, 1);
    for (size_t i = 0; i < 8; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(context.state[i] >> (24 - 8 * j));
        }
    }
    Sha256Begin(context);
}
