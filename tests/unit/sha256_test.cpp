// SHA-256 on every compression this processor can run: the published examples and NIST's CAVP
// byte-oriented vectors, each fed whole and in chunks whose edges fall before, on and after the
// block boundary; random messages in random pieces against OpenSSL. The choice of compression
// from CPUID and XGETBV answers, and this processor's answers against the kernel's view.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sha256/hash.h"
#include "sha256/compress.h"
#include "tests/support/sha256_vectors.h"

namespace {

using sha256_vectors::Hex;
using sha256_vectors::Vector;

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
};

std::vector<Vector> ReadVectors(const std::string& name) {
    std::vector<Vector> vectors;
    std::string error;
    EXPECT_TRUE(sha256_vectors::Read(std::string(SHA256_VECTORS_DIR) + "/" + name, vectors, error))
        << error;
    return vectors;
}

std::string OpenSslDigest(const std::string& message) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr), 1);
    return Hex(digest, size);
}

TEST_P(Sha256Test, PublishedExamples) {
    const std::vector<Vector> examples = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    EXPECT_EQ(sha256_vectors::FirstWrong(examples), "");
}

TEST_P(Sha256Test, CavpVectors) {
    const struct {
        const char* name;
        size_t records;
    } files[] = {{"SHA256ShortMsg.rsp", 65}, {"SHA256LongMsg-subset.rsp", 2}};
    for (const auto& file : files) {
        std::vector<Vector> records = ReadVectors(file.name);
        ASSERT_EQ(records.size(), file.records) << file.name;
        EXPECT_EQ(sha256_vectors::FirstWrong(records), "") << file.name;
    }
}

// The reader takes a record only whole and in order, so a damaged vector file fails loudly
// instead of feeding the hash bytes from past a message's end.
TEST(Sha256VectorsTest, ReadsRecordsAndRefusesDamagedOnes) {
    const std::string kDigest =
        "\nMD = 35af2d15ebde4d67b29569ec19749e813c76f02286afc5a2a9871c2bfbdaab32\n";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::string message;  // of the one record, when ok
    };
    const Case cases[] = {
        {"one byte, CRLF and comments", "# c\r\n[L = 32]\r\nLen = 8\r\nMsg = 9e" + kDigest, true,
         "\x9e"},
        {"the empty message as a zero byte", "Len = 0\nMsg = 00" + kDigest, true, ""},
        {"the empty message as nothing", "Len = 0\nMsg = " + kDigest, true, ""},
        {"message shorter than its length", "Len = 16\nMsg = 9e" + kDigest, false, ""},
        {"message not hex", "Len = 8\nMsg = 9g" + kDigest, false, ""},
        {"length not whole bytes", "Len = 12\nMsg = 9e0" + kDigest, false, ""},
        {"length missing", "Len = \nMsg = 9e" + kDigest, false, ""},
        {"digest cut short", "Len = 8\nMsg = 9e\nMD = 35af2d15\n", false, ""},
        {"digest missing at the end", "Len = 8\nMsg = 9e\n", false, ""},
        {"message before its length", "Msg = 9e\nLen = 8" + kDigest, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<Vector> vectors;
        std::string error;
        EXPECT_EQ(sha256_vectors::Parse(c.text, vectors, error), c.ok) << c.what << ": " << error;
        if (c.ok) {
            ASSERT_EQ(vectors.size(), 1u) << c.what;
            EXPECT_EQ(vectors[0].message, c.message) << c.what;
        }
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
