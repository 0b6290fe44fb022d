// The suffix test against the model. Input: the suffix's length (first byte), the suffix, then
// the text; each ends at its first zero byte.
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sjis_model.h"
#include "util/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    std::string rest = Bytes(data + 1, size - 1);
    size_t split = data[0] <= rest.size() ? data[0] : rest.size();
    std::string suffix = rest.substr(0, split);
    std::string text = rest.substr(split);
    suffix = suffix.substr(0, suffix.find('\0'));
    text = text.substr(0, text.find('\0'));

    char* textCopy = ExactCopy(text);
    char* suffixCopy = ExactCopy(suffix);
    unsigned char result = EndsWithNoCase(textCopy, suffixCopy);
    Require(result == 0 || result == 1, "EndsWithNoCase gives 0 or 1");
    Require((result == 1) == sjis_model::EndsWithNoCase(text, suffix), "EndsWithNoCase");
    delete[] textCopy;
    delete[] suffixCopy;
    return 0;
}
