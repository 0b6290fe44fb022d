// A small model of the Shift-JIS text rules, written apart from the product's helpers so tests
// and fuzz targets can hold the two against each other. Texts here hold no terminator.
#pragma once

#include <string>

namespace sjis_model {

// 0x81-0x9F and 0xE0-0xFC.
bool IsLeadByte(unsigned char byte);

// ASCII capitals of the single-byte characters made small; a lead byte takes the byte after it
// along, whatever it is, and a lead byte at the very end ends the text.
std::string LowerAscii(const std::string& text);

// Each single-byte character equal to `find` becomes `replacement`.
std::string ReplaceChar(const std::string& text, char find, char replacement);

// Where the last name of a path begins: just after its last single-byte '\' or '/', else after
// a drive prefix such as "D:", else 0.
size_t AfterLastSeparator(const std::string& text);

// Whether `text` ends with `suffix`, byte by byte, capitals A-Z taken as small on both sides.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

}  // namespace sjis_model
