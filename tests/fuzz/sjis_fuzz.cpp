// The Shift-JIS scans against the model: lower-casing, replacing a byte, finding the last name
// of a path, and the lead-byte table. Input: the byte to find, its replacement, then the text
// (up to its first zero byte).
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sjis_model.h"
#include "util/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const char find = static_cast<char>(data[0]);
    const char replacement = static_cast<char>(data[1]);
    std::string text = Bytes(data + 2, size - 2);
    text = text.substr(0, text.find('\0'));

    Require(SjisIsLeadByte(data[0]) == sjis_model::IsLeadByte(data[0]), "lead-byte table");

    char* lowered = ExactCopy(text);
    SjisLowerAscii(lowered);
    Require(std::string(lowered, text.size()) == sjis_model::LowerAscii(text), "SjisLowerAscii");
    delete[] lowered;

    // A zero replacement shortens the text but not the scan: compare every byte.
    char* replaced = ExactCopy(text);
    SjisReplaceChar(replaced, find, replacement);
    Require(std::string(replaced, text.size()) == sjis_model::ReplaceChar(text, find, replacement),
            "SjisReplaceChar");
    Require(replaced[text.size()] == '\0', "SjisReplaceChar wrote the terminator");
    delete[] replaced;

    char* path = ExactCopy(text);
    Require(static_cast<size_t>(SjisAfterLastSeparator(path) - path) ==
                sjis_model::AfterLastSeparator(text),
            "SjisAfterLastSeparator");
    delete[] path;
    return 0;
}
