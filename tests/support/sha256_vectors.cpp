/*
 * Reads SHA-256 test vectors from response text and checks the hashing code against them. Parse
 * walks the text line by line as a three-step cycle of length, message and digest, and appends one
 * Vector per record. Read loads a file, then prefixes any error with its path. Digest drives
 * Sha256Begin, Sha256Add and Sha256End in pieces of a chosen size. FirstWrong hashes every vector
 * in every size in kPieces and reports the first mismatch.
 */
#include "tests/support/sha256_vectors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sha256/hash.h"

namespace sha256_vectors {

namespace {

// Returns -1 for any character that is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The bytes of the first `count` hex pairs of `hex`; false when it has fewer or one is not hex.
bool DecodeHex(const std::string& hex, size_t count, std::string& bytes) {
    // Digits beyond count are ignored. With Len = 0, count is 0, so both "Msg = 00" and "Msg ="
    // give the empty message.
    if (hex.size() < 2 * count) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < count; ++i) {
        int high = HexValue(hex[2 * i]);
        int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool IsDigestHex(const std::string& hex) {
    if (hex.size() != 2 * kSha256DigestSize) {
        return false;
    }
    for (char c : hex) {
        // Upper-case digits are rejected because FirstWrong compares plain strings against Hex's
        // lower-case output.
        if (HexValue(c) < 0 || (c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

// The value of "key = value" in `line` when the line starts so, else null; "key =" alone has
// the empty value.
const char* ValueOf(const std::string& line, const char* key) {
    // The key must be followed by " =" exactly, so "Len=8" matches nothing and fails the record.
    std::string prefix = std::string(key) + " =";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return nullptr;
    }
    const char* value = line.c_str() + prefix.size();
    // Only one space after the '=' is skipped.
    return *value == ' ' ? value + 1 : value;
}

}  // namespace

bool Parse(const std::string& text, std::vector<Vector>& vectors, std::string& error) {
    // What the record being read still needs: 0 a length, 1 a message, 2 a digest.
    int expecting = 0;
    // Carries the length from a Len line to the Msg line after it.
    unsigned long bits = 0;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // A last line with no newline ends at the text's end.
        start = end + 1;
        ++lineNumber;
        // Trailing '\r' and spaces are dropped, so CRLF files and "Msg = " still parse.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // A line starting with '[' is a section header, such as "[L = 32]".
        if (line.empty() || line[0] == '#' || line[0] == '[') {
            continue;
        }
        // Only the key that matches `expecting` is used; any other line, a known key out of turn
        // included, fails the parse.
        const char* length = ValueOf(line, "Len");
        const char* message = ValueOf(line, "Msg");
        const char* digest = ValueOf(line, "MD");
        bool ok = false;
        if (length != nullptr && expecting == 0) {
            char* after = nullptr;
            bits = std::strtoul(length, &after, 10);
            // The length must be non-empty decimal, with nothing after it, and a multiple of 8:
            // "Len = 12" fails. The record is appended before that check, so after a failure
            // `vectors` may end with an incomplete record.
            ok = *length != '\0' && *after == '\0' && bits % 8 == 0;
            vectors.push_back(Vector());
        } else if (message != nullptr && expecting == 1) {
            // The empty message is written as one zero byte, or as nothing.
            ok = DecodeHex(message, bits / 8, vectors.back().message);
        } else if (digest != nullptr && expecting == 2) {
            vectors.back().digest = digest;
            ok = IsDigestHex(digest);
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": " + line.substr(0, 40);
            return false;
        }
        // Cycles 0, 1, 2, then back to 0 for the next record.
        expecting = (expecting + 1) % 3;
    }
    // Text that ends in the middle of a record fails.
    if (expecting != 0) {
        error = "the last record has no " + std::string(expecting == 1 ? "Msg" : "MD");
        return false;
    }
    return true;
}

bool Read(const std::string& path, std::vector<Vector>& vectors, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t count;
    // Reads in 4096-byte chunks until fread returns 0; ferror then tells a read error apart from
    // the end of the file.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    bool readWhole = std::ferror(file) == 0;
    std::fclose(file);
    if (!readWhole) {
        error = "cannot read " + path;
        return false;
    }
    if (!Parse(text, vectors, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // High nibble first: 0x3A becomes "3a".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string Digest(const std::string& message, size_t piece) {
    Sha256Context context;
    Sha256Begin(context);
    // kWhole and a piece of 0 both become one Add of the whole message. For an empty message the
    // loop never runs, so step 0 does no harm. 130 bytes in pieces of 64 are added as 64, 64 and
    // 2.
    size_t step = piece == kWhole ? message.size() : piece;
    for (size_t offset = 0; offset < message.size(); offset += step) {
        size_t count = message.size() - offset < step ? message.size() - offset : step;
        Sha256Add(context, message.data() + offset, count);
    }
    uint8_t digest[kSha256DigestSize];
    Sha256End(context, digest);
    return Hex(digest, sizeof digest);
}

std::string FirstWrong(const std::vector<Vector>& vectors) {
    for (const Vector& vector : vectors) {
        // Each vector is tried in every piece size, and the search stops at the first mismatch.
        for (size_t piece : kPieces) {
            std::string digest = Digest(vector.message, piece);
            if (digest != vector.digest) {
                return std::to_string(vector.message.size()) + " bytes in pieces of " +
                       (piece == kWhole ? std::string("all") : std::to_string(piece)) + ": " +
                       digest + ", not " + vector.digest;
            }
        }
    }
    // An empty string means every vector matched in every piece size.
    return std::string();
}

}  // namespace sha256_vectors
