// SHA-256 on both compressions: the published examples, each fed whole and in chunks whose edges
// fall before, on and after the block boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "util/sha256.h"
#include "util/sha256_compress.h"

namespace {

const size_t kWhole = 0;
const size_t kChunkSizes[] = {kWhole, 1, 63, 64, 65};

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The digest of `message` added `chunk` bytes at a time (all at once for kWhole).
std::string Digest(const std::string& message, size_t chunk) {
    Sha256Context context;
    Sha256Begin(context);
    size_t step = chunk == kWhole ? message.size() : chunk;
    for (size_t offset = 0; offset < message.size(); offset += step) {
        size_t count = std::min(step, message.size() - offset);
        Sha256Add(context, message.data() + offset, count);
    }
    uint8_t digest[kSha256DigestSize];
    Sha256End(context, digest);
    return Hex(digest, sizeof digest);
}

enum class Path { kPortable, kExtensions };

class Sha256Test : public testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        if (GetParam() == Path::kExtensions && !Sha256UseExtensions(true)) {
            GTEST_SKIP() << "this processor (or build) has no x86 SHA extensions: only the "
                            "portable compression is tested";
        }
        if (GetParam() == Path::kPortable) {
            Sha256UseExtensions(false);
        }
    }
    void TearDown() override { Sha256UseExtensions(true); }

    void ExpectDigest(const std::string& message, const std::string& expected) {
        for (size_t chunk : kChunkSizes) {
            EXPECT_EQ(Digest(message, chunk), expected)
                << message.size() << " bytes in chunks of " << chunk;
        }
    }
};

struct Example {
    std::string message;
    const char* digest;
};

TEST_P(Sha256Test, PublishedExamples) {
    const Example examples[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Example& example : examples) {
        ExpectDigest(example.message, example.digest);
    }
}

// A context is begun again by its end, and a second digest in it is independent of the first.
TEST_P(Sha256Test, ContextReusedAfterEnd) {
    Sha256Context context;
    Sha256Begin(context);
    Sha256Add(context, "unrelated bytes", 15);
    uint8_t digest[kSha256DigestSize];
    Sha256End(context, digest);
    Sha256Add(context, "abc", 3);
    Sha256End(context, digest);
    EXPECT_EQ(Hex(digest, sizeof digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha256Test,
                         testing::Values(Path::kPortable, Path::kExtensions),
                         [](const testing::TestParamInfo<Path>& info) {
                             return info.param == Path::kPortable ? "Portable" : "Extensions";
                         });

}  // namespace
