// SHA-256 on every compression this processor can run: the published examples and NIST's CAVP
// byte-oriented vectors, each fed whole and in chunks whose edges fall before, on and after the
// block boundary; random messages in random pieces against OpenSSL. The choice of compression
// from CPUID and XGETBV answers, and this processor's answers against the kernel's view.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sha256/hash.h"
#include "sha256/compress.h"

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

class Sha256Test : public testing::TestWithParam<Sha256Compression> {
protected:
    void SetUp() override {
        if (!Sha256UseCompression(GetParam())) {
            GTEST_SKIP() << "this processor (or build) cannot run the "
                         << Sha256CompressionName(GetParam()) << " compression: not tested";
        }
        ASSERT_EQ(Sha256CurrentCompression(), GetParam());
    }
    void TearDown() override { Sha256UseCompression(Sha256Choose(Sha256ReadCpuFeatures())); }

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

// The bits as Intel's manual numbers them, written here again so that a wrong constant in the
// product fails these tables on any processor.
const uint32_t kSsse3 = 1u << 9;     // CPUID leaf 1, ECX
const uint32_t kSse41 = 1u << 19;    // leaf 1, ECX
const uint32_t kOsxsave = 1u << 27;  // leaf 1, ECX
const uint32_t kAvx = 1u << 28;      // leaf 1, ECX
const uint32_t kBmi1 = 1u << 3;      // leaf 7, EBX
const uint32_t kAvx2 = 1u << 5;      // leaf 7, EBX
const uint32_t kBmi2 = 1u << 8;      // leaf 7, EBX
const uint32_t kSha = 1u << 29;      // leaf 7, EBX
const uint64_t kSseState = 1u << 1;  // XCR0
const uint64_t kAvxState = 1u << 2;  // XCR0

const Sha256CpuFeatures kEverything = {
    kSsse3 | kSse41 | kOsxsave | kAvx, kBmi1 | kAvx2 | kBmi2 | kSha,
    kSseState | kAvxState | 1,  // and the x87 state, always saved
};

Sha256CpuFeatures Without(uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0) {
    return {kEverything.leaf1Ecx & ~leaf1Ecx, kEverything.leaf7Ebx & ~leaf7Ebx,
            kEverything.xcr0 & ~xcr0};
}

// Each compression needs every one of its bits: with all of them it can run, without any one it
// cannot, whatever else is set. A bit read from the wrong place fails here on any processor.
TEST(Sha256ChoiceTest, EachCompressionNeedsEachOfItsBits) {
    struct Needs {
        Sha256Compression compression;
        uint32_t leaf1Ecx, leaf7Ebx;
        uint64_t xcr0;
    };
    const Needs needs[] = {
        {kSha256Ssse3, kSsse3, 0, 0},
        {kSha256Avx, kOsxsave | kAvx, 0, kSseState | kAvxState},
        {kSha256Avx2, kOsxsave | kAvx, kBmi1 | kAvx2 | kBmi2, kSseState | kAvxState},
        {kSha256Extensions, kSsse3 | kSse41, kSha, 0},
    };
    for (const Needs& need : needs) {
        const char* name = Sha256CompressionName(need.compression);
        EXPECT_TRUE(Sha256CanRun(need.compression, {need.leaf1Ecx, need.leaf7Ebx, need.xcr0}))
            << name << " with exactly its bits";
        EXPECT_TRUE(Sha256CanRun(need.compression, kEverything)) << name;
        for (int bit = 0; bit < 64; ++bit) {
            uint32_t ecx = bit < 32 ? need.leaf1Ecx & (1u << bit) : 0;
            uint32_t ebx = bit < 32 ? need.leaf7Ebx & (1u << bit) : 0;
            uint64_t xcr0 = need.xcr0 & (uint64_t(1) << bit);
            if (ecx != 0) {
                EXPECT_FALSE(Sha256CanRun(need.compression, Without(ecx, 0, 0)))
                    << name << " without bit " << bit << " of CPUID leaf 1 ECX";
            }
            if (ebx != 0) {
                EXPECT_FALSE(Sha256CanRun(need.compression, Without(0, ebx, 0)))
                    << name << " without bit " << bit << " of CPUID leaf 7 EBX";
            }
            if (xcr0 != 0) {
                EXPECT_FALSE(Sha256CanRun(need.compression, Without(0, 0, xcr0)))
                    << name << " without bit " << bit << " of XCR0";
            }
        }
    }
    EXPECT_TRUE(Sha256CanRun(kSha256Portable, {0, 0, 0}));
}

// The fastest compression the answers allow, and never one they do not.
TEST(Sha256ChoiceTest, ChoosesTheFastestAllowed) {
    const uint32_t kF16c = 1u << 29;  // leaf 1 ECX: the SHA bit's position, in the wrong leaf
    struct Case {
        const char* what;
        Sha256CpuFeatures features;
        Sha256Compression expected;
    };
    const Case cases[] = {
        {"nothing", {0, 0, 0}, kSha256Portable},
        {"everything", kEverything, kSha256Extensions},
        {"no SHA", Without(0, kSha, 0), kSha256Avx2},
        {"no SHA, no SSE4.1", Without(kSse41, kSha, 0), kSha256Avx2},
        {"SHA without SSE4.1", Without(kSse41, 0, 0), kSha256Avx2},
        {"SHA without SSSE3", Without(kSsse3, 0, 0), kSha256Avx2},
        {"no SHA, no BMI2", Without(0, kSha | kBmi2, 0), kSha256Avx},
        {"no SHA, no BMI1", Without(0, kSha | kBmi1, 0), kSha256Avx},
        {"no SHA, no AVX2", Without(0, kSha | kAvx2, 0), kSha256Avx},
        {"no SHA, AVX state not saved", Without(0, kSha, kAvxState), kSha256Ssse3},
        {"no SHA, SSE state not saved", Without(0, kSha, kSseState), kSha256Ssse3},
        {"no SHA, XSAVE off (XCR0 unread)",
         {kEverything.leaf1Ecx & ~kOsxsave, kAvx2 | kBmi1 | kBmi2, 0},
         kSha256Ssse3},
        {"no SHA, no AVX", Without(kAvx, kSha, 0), kSha256Ssse3},
        {"SSSE3 alone", {kSsse3, 0, 0}, kSha256Ssse3},
        {"SSE4.1 alone", {kSse41, 0, 0}, kSha256Portable},
        {"AVX2 and BMI without AVX state", {kSse41, kAvx2 | kBmi1 | kBmi2, 0}, kSha256Portable},
        {"F16C where leaf 7 has SHA", {kSsse3 | kSse41 | kF16c, 0, 0}, kSha256Ssse3},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Sha256CompressionName(Sha256Choose(c.features)),
                     Sha256CompressionName(c.expected))
            << c.what;
    }
}

// What the hash chose by itself on its first use, before any test forced a compression.
const Sha256Compression kChosenAtStart = Sha256CurrentCompression();

TEST(Sha256ProcessorTest, ChoosesByTheRuleOnFirstUse) {
    EXPECT_STREQ(Sha256CompressionName(kChosenAtStart),
                 Sha256CompressionName(Sha256Choose(Sha256ReadCpuFeatures())));
}

// This processor's answers, read through CPUID and XGETBV, allow exactly what the kernel reports
// (it clears "avx" where the system does not save the AVX registers).
TEST(Sha256ProcessorTest, AnswersMatchTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) {
        GTEST_SKIP() << "no flags line in /proc/cpuinfo to compare with";
    }
    line += " ";
    auto has = [&line](const char* flag) {
        return line.find(std::string(" ") + flag + " ") != std::string::npos;
    };
    bool avx = has("avx");
    const bool expected[kSha256CompressionCount] = {
        true,
        has("ssse3"),
        avx,
        avx && has("avx2") && has("bmi1") && has("bmi2"),
        has("sha_ni") && has("sse4_1") && has("ssse3"),
    };
    Sha256CpuFeatures features = Sha256ReadCpuFeatures();
    for (int c = 0; c < kSha256CompressionCount; ++c) {
        Sha256Compression compression = static_cast<Sha256Compression>(c);
        EXPECT_EQ(Sha256CanRun(compression, features), expected[c])
            << Sha256CompressionName(compression) << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCompression, Sha256Test,
                         testing::Values(kSha256Portable, kSha256Ssse3, kSha256Avx, kSha256Avx2,
                                         kSha256Extensions),
                         [](const testing::TestParamInfo<Sha256Compression>& info) {
                             return std::string(Sha256CompressionName(info.param));
                         });

}  // namespace
