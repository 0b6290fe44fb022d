// Shared test support: a fresh stand-in world per test, Shift-JIS conversion, and the texts the
// updater is expected to show (tests/support/expected_texts.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/package.h"
#include "platform/standin/control.h"
#include "tests/support/expected_texts.h"

// UTF-8 to Shift-JIS (code page 932) and back; a conversion failure fails the test.
std::string Sjis(const std::string& utf8);
std::string Utf8(const std::string& sjis);
// Bytes made readable for a failure message: printable ASCII as is, the rest as \xNN.
std::string Escaped(const std::string& bytes);

// The game's settings file: `size` bytes of `filler`, with the save-location word (bytes 84 to
// 87, little-endian) set to `mode` as far as the file reaches.
std::string SettingsFile(size_t size, uint32_t mode, char filler = '\0');

// A package file's expected size and SHA-256, the digest given as 64 hex digits (as sha256sum
// prints it), so tests state the digests independently of the updater's own hashing.
PackageFileDigest DigestFromHex(uint64_t size, const char* hex);

// Every test starts from an empty world in a temporary host folder, with the updater's
// process-wide state as at process start.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // An empty world again, as at the start of the test, for tests that loop over cases.
    void FreshWorld();
    std::string hostRoot;
};

// The platform calls logged since the call log held `start` entries, in order.
std::vector<std::string> CallsSince(size_t start);

// Puts the updater's process-wide variables back to their start-of-process values. The
// expected package stays: it belongs to the build, which a test chooses (every test starts
// with the digests the build made from tests/package).
void ResetUpdaterState();
