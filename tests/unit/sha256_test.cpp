// SHA-256 on both compressions: the published examples and NIST's CAVP byte-oriented vectors,
// each fed whole and in chunks whose edges fall before, on and after the block boundary; random
// messages in random pieces against OpenSSL; and the processor check against the kernel's view.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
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
    std::string digest;
};

// The records of a CAVP response file: "Len = bits", "Msg = hex", "MD = hex".
std::vector<Example> ReadVectors(const std::string& name) {
    std::ifstream file(std::string(SHA256_VECTORS_DIR) + "/" + name);
    EXPECT_TRUE(file.is_open()) << name;
    std::vector<Example> records;
    size_t bits = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key, equals, value;
        fields >> key >> equals >> value;
        if (key == "Len") {
            bits = std::stoul(value);
            records.push_back(Example());
        } else if (key == "Msg" && !records.empty()) {
            // A zero length is written as one zero byte.
            for (size_t i = 0; i + 1 < value.size() && i / 2 < bits / 8; i += 2) {
                records.back().message += static_cast<char>(std::stoi(value.substr(i, 2), 0, 16));
            }
        } else if (key == "MD" && !records.empty()) {
            records.back().digest = value;
        }
    }
    return records;
}

std::string OpenSslDigest(const std::string& message) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr), 1);
    return Hex(digest, size);
}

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

TEST_P(Sha256Test, CavpShortMessages) {
    std::vector<Example> records = ReadVectors("SHA256ShortMsg.rsp");
    ASSERT_EQ(records.size(), 65u);
    for (const Example& record : records) {
        ExpectDigest(record.message, record.digest);
    }
}

TEST_P(Sha256Test, CavpLongMessages) {
    std::vector<Example> records = ReadVectors("SHA256LongMsg-subset.rsp");
    ASSERT_EQ(records.size(), 2u);
    for (const Example& record : records) {
        ExpectDigest(record.message, record.digest);
    }
}

// Lengths around every block edge and far beyond, added in pieces of random sizes (empty ones
// too), against OpenSSL's digest of the same bytes. The seed is fixed: a failure repeats.
TEST_P(Sha256Test, RandomMessagesAgainstOpenSsl) {
    std::mt19937 random(19);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        size_t length = round < 200 ? static_cast<size_t>(round)
                                    : std::uniform_int_distribution<size_t>(200, 20000)(random);
        std::string message(length, '\0');
        for (char& c : message) {
            c = static_cast<char>(byte(random));
        }
        Sha256Context context;
        Sha256Begin(context);
        size_t offset = 0;
        while (offset < length) {
            size_t piece = std::uniform_int_distribution<size_t>(0, 200)(random);
            piece = std::min(piece, length - offset);
            Sha256Add(context, message.data() + offset, piece);
            offset += piece;
        }
        uint8_t digest[kSha256DigestSize];
        Sha256End(context, digest);
        ASSERT_EQ(Hex(digest, sizeof digest), OpenSslDigest(message)) << length << " bytes";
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

// The hash may use the extensions exactly when the kernel reports both SHA and SSE4.1.
TEST(Sha256ProcessorTest, ExtensionsMatchTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) {
        GTEST_SKIP() << "no flags line in /proc/cpuinfo to compare with";
    }
    line += " ";
    bool kernelSays =
        line.find(" sha_ni ") != std::string::npos && line.find(" sse4_1 ") != std::string::npos;
    EXPECT_EQ(Sha256ExtensionsAvailable(), kernelSays) << line;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha256Test, testing::Values(Path::kPortable, Path::kExtensions),
                         [](const testing::TestParamInfo<Path>& info) {
                             return info.param == Path::kPortable ? "Portable" : "Extensions";
                         });

}  // namespace
