#include "tests/support/sjis_model.h"

#include <vector>

namespace sjis_model {

namespace {

// Where each single-byte character of `text` stands; double-byte characters are left out.
std::vector<size_t> SingleBytePositions(const std::string& text) {
    std::vector<size_t> positions;
    size_t at = 0;
    while (at < text.size()) {
        if (!IsLeadByte(static_cast<unsigned char>(text[at]))) {
            positions.push_back(at);
            at += 1;
        } else {
            at += 2;  // past the end when the lead byte is the last: the scan is over
        }
    }
    return positions;
}

char Small(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string LowerAscii(const std::string& text) {
    std::string out = text;
    for (size_t at : SingleBytePositions(text)) {
        out[at] = Small(out[at]);
    }
    return out;
}

std::string ReplaceChar(const std::string& text, char find, char replacement) {
    std::string out = text;
    for (size_t at : SingleBytePositions(text)) {
        if (out[at] == find) {
            out[at] = replacement;
        }
    }
    return out;
}

size_t AfterLastSeparator(const std::string& text) {
    // A drive prefix such as "D:" belongs to the folder part, as a separator would.
    const bool drive = text.size() >= 2 && text[1] == ':' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    size_t start = drive ? 2 : 0;
    for (size_t at : SingleBytePositions(text)) {
        if (text[at] == '\\' || text[at] == '/') {
            start = at + 1;
        }
    }
    return start;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) {
        return false;
    }
    size_t offset = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (Small(text[offset + i]) != Small(suffix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace sjis_model
