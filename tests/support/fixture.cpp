#include "tests/support/fixture.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/discovery.h"
#include "app/message_box.h"
#include "game/running_game.h"
#include "game/save_folder.h"

namespace {

// On open failure this returns an empty string. On a conversion error it records a non-fatal
// failure and returns what was converted before the bad byte.
std::string Convert(const std::string& input, const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return "";
    }
    // Four output bytes per input byte, plus four, is the room allowed for either direction.
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = &output[0];
    size_t outLeft = output.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "cannot convert \"" << Escaped(input) << "\" to " << to;
    }
    iconv_close(converter);
    // The bytes actually written are the buffer size minus what iconv left unused.
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::string Sjis(const std::string& utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string Utf8(const std::string& sjis) { return Convert(sjis, "UTF-8", "CP932"); }

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        // The backslash is escaped too, as "\x5C", so an escape in the output is never ambiguous;
        // byte 0x81 prints as "\x81".
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string SettingsFile(size_t size, uint32_t mode, char filler) {
    // At least 88 bytes are built so the whole word fits before truncating. With mode 0x01020304,
    // bytes 84 to 87 hold 04 03 02 01; a size of 86 keeps only 04 03, and a size of 0 gives an
    // empty file.
    std::string bytes(std::max<size_t>(size, 88), filler);
    for (int i = 0; i < 4; ++i) {
        bytes[84 + i] = static_cast<char>((mode >> (8 * i)) & 0xFF);
    }
    bytes.resize(size);
    return bytes;
}

void ResetUpdaterState() {
    if (GameRegistryKey != nullptr) {
        RegCloseKey(GameRegistryKey);
        GameRegistryKey = nullptr;
    }
    SaveLocationMode = 0;
    AppDataFolder[0] = '\0';
    DocumentsFolder[0] = '\0';
    SaveFolder[0] = '\0';
    InstanceName[0] = '\0';
    MessageBuffer[0] = '\0';
}

PackageFileDigest DigestFromHex(uint64_t size, const char* hex) {
    PackageFileDigest digest;
    digest.size = size;
    // EXPECT, not ASSERT: a wrong length is reported and decoding still goes on. Each pair of
    // digits becomes one byte, so "0f" becomes 15.
    EXPECT_EQ(strlen(hex), 2 * kSha256DigestSize) << hex;
    for (size_t i = 0; i < kSha256DigestSize; ++i) {
        digest.sha256[i] =
            static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    }
    return digest;
}

void StandinTest::SetUp() {
    // Memory-backed when the machine has it: whole-run tables build thousands of small trees.
    char inMemory[] = "/dev/shm/tavrin-test-XXXXXX";
    char onDisk[] = "/tmp/tavrin-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; when the memory-backed folder cannot be made, the disk
    // one is tried.
    const char* made = mkdtemp(inMemory);
    if (made == nullptr) {
        made = mkdtemp(onDisk);
    }
    ASSERT_NE(made, nullptr);
    hostRoot = made;
    ResetUpdaterState();
    // Every test starts from the build's digests, because InstallFiles replaces them.
    ExpectedPackage = kBuiltPackage;
    standin::Reset(hostRoot);
}

void StandinTest::FreshWorld() {
    ResetUpdaterState();
    // The host folder is removed and recreated, so no file from an earlier case survives into the
    // next one.
    std::filesystem::remove_all(hostRoot);
    std::filesystem::create_directory(hostRoot);
    standin::Reset(hostRoot);
}

void StandinTest::TearDown() {
    ResetUpdaterState();
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    std::filesystem::remove_all(hostRoot, ignored);
}

std::vector<std::string> CallsSince(size_t start) {
    const std::vector<std::string>& log = standin::CallLog();
    // start must not exceed the log's current length.
    return std::vector<std::string>(log.begin() + static_cast<long>(start), log.end());
}
