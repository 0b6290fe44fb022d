// The Shift-JIS helpers: a double-byte character is one unit, whatever its second byte.
#include <cstring>
#include <string>

#include "tests/support/fixture.h"
#include "util/memory.h"
#include "util/sjis.h"

namespace {

// Every byte value 0 to 255 is checked against the two lead ranges, 0x81 to 0x9F (31 values) and
// 0xE0 to 0xFC (29 values). The final count of 31 + 29 = 60 checks the ranges written here as well
// as the table.
TEST(SjisLeadByte, TableHoldsExactlyTheSixtyLeadBytes) {
    int leads = 0;
    for (int value = 0; value < 256; ++value) {
        bool lead = (value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC);
        EXPECT_EQ(SjisIsLeadByte(static_cast<unsigned char>(value)), lead) << std::hex << value;
        leads += lead ? 1 : 0;
    }
    EXPECT_EQ(leads, 60);
}

// A text with a sentinel after its terminator, to see that nothing past it is touched.
struct ScanRow {
    const char* name;
    // Apply copies this, with its terminator, into a 64-byte buffer and reads the sentinel just
    // past it, so an input may hold at most 62 bytes.
    std::string input;
    std::string lowered;        // after SjisLowerAscii
    std::string slashesToBack;  // after SjisReplaceChar(text, '/', '\\')
    std::string backToColon;    // after SjisReplaceChar(text, '\\', ':')
};

// Literals such as "\x83\x41" "A" are split because a hex escape takes every hex digit after it,
// so "\x83\x41A" would be read as one escape. In that row only the lone A is lowered, since 0x41
// is taken as the trail byte of the lead 0x83.
const ScanRow kScanRows[] = {
    {"empty", "", "", "", ""},
    {"ascii", "C:\\Games/VN\\A", "c:\\games/vn\\a", "C:\\Games\\VN\\A", "C::Games/VN:A"},
    {"ends of the alphabets", "@AZ[`az{", "@az[`az{", "@AZ[`az{", "@AZ[`az{"},
    {"trail byte like A",
     "\x83\x41"
     "A",
     "\x83\x41"
     "a",
     "\x83\x41"
     "A",
     "\x83\x41"
     "A"},
    {"trail byte like backslash", "\x95\x5C\\", "\x95\x5C\\", "\x95\x5C\\", "\x95\x5C:"},
    {"invalid trail taken along", "\x81\x2F/", "\x81\x2F/", "\x81\x2F\\", "\x81\x2F/"},
    {"half-width katakana is single",
     "\xB1"
     "A",
     "\xB1"
     "a",
     "\xB1"
     "A",
     "\xB1"
     "A"},
    {"0x80 is single",
     "\x80"
     "A",
     "\x80"
     "a",
     "\x80"
     "A",
     "\x80"
     "A"},
    {"0xFD-0xFF are single",
     "\xFD"
     "A\xFF"
     "B",
     "\xFD"
     "a\xFF"
     "b",
     "\xFD"
     "A\xFF"
     "B",
     "\xFD"
     "A\xFF"
     "B"},
    {"lead byte before terminator", "A\x83", "a\x83", "A\x83", "A\x83"},
    {"soft folder", "D:\\\x83\x5C\x83\x74\x83\x67\\", "d:\\\x83\x5C\x83\x74\x83\x67\\",
     "D:\\\x83\x5C\x83\x74\x83\x67\\", "D::\x83\x5C\x83\x74\x83\x67:"},
};

// The operations take no length, so they must stop at the terminator, and the 'Q' filling past it
// shows any write beyond it. The result keeps input.size() bytes, so a terminator moved earlier
// shows up as an embedded NUL and fails the comparison.
std::string Apply(const std::string& input, void (*operation)(char*)) {
    char buffer[64];
    memset(buffer, 'Q', sizeof buffer);
    memcpy(buffer, input.c_str(), input.size() + 1);
    operation(buffer);
    // The byte after the terminator must still be the sentinel.
    EXPECT_EQ(buffer[input.size() + 1], 'Q') << Escaped(input);
    return std::string(buffer, input.size());
}

TEST(SjisScan, LowerAndReplacePassOverDoubleByteCharacters) {
    for (const ScanRow& row : kScanRows) {
        EXPECT_EQ(Escaped(Apply(row.input, SjisLowerAscii)), Escaped(row.lowered)) << row.name;
        // Only a lambda without captures converts to the plain function pointer that Apply takes,
        // which is why each lambda spells out the character to find and the one to put in its
        // place.
        EXPECT_EQ(Escaped(Apply(row.input, [](char* t) { SjisReplaceChar(t, '/', '\\'); })),
                  Escaped(row.slashesToBack))
            << row.name;
        EXPECT_EQ(Escaped(Apply(row.input, [](char* t) { SjisReplaceChar(t, '\\', ':'); })),
                  Escaped(row.backToColon))
            << row.name;
    }
}

// In "\x83\x41\x83" the first 0x83 pairs with 0x41, and the last is a lead byte standing before
// the terminator. Neither is compared as a single character, so nothing becomes 'x'.
TEST(SjisScan, ALeadByteValueToFindIsNeverFound) {
    std::string replaced = Apply("\x83\x41\x83", [](char* t) { SjisReplaceChar(t, '\x83', 'x'); });
    EXPECT_EQ(Escaped(replaced), Escaped("\x83\x41\x83"));
}

// The result is a pointer into the path, and its distance from the start is the offset. In
// "C:\\\x83\x5C\\x" the bytes are C, :, \, 0x83, 0x5C, \, x, so the name starts at 6: after the
// real backslash, not after the trail byte 0x5C. Only A to Z and a to z count as drive letters,
// which the rows with the characters just outside each range check.
TEST(SjisAfterLastSeparator, FindsWhereTheLastNameBegins) {
    struct Row {
        std::string path;
        size_t nameOffset;
    } rows[] = {
        {"C:\\Game\\pac\\bn.tvp", 12},
        {"C:/Game/inst.ini", 8},
        {"name", 0},
        {"", 0},
        {"C:\\Game\\", 8},
        {"C:\\\x83\x5C", 3},  // ソ: its 0x5C is no separator
        {"C:\\\x83\x5C\\x", 6},
        {"D:inst.ini", 2},  // drive-relative: the name follows the drive
        {"D:", 2},
        {"D:pac\\bn.tvp", 6},
        {"1:x", 0},  // no drive letter
        {"A:x", 2},
        {"Z:x", 2},
        {"a:x", 2},
        {"z:x", 2},
        {"@:x", 0},
        {"[:x", 0},
        {"`:x", 0},
        {"{:x", 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SjisAfterLastSeparator(row.path.c_str()) - row.path.c_str(),
                  static_cast<ptrdiff_t>(row.nameOffset))
            << Escaped(row.path);
    }
}

// The suffix is matched against the last bytes of the text with no regard to character boundaries.
// An empty suffix matches any text, and a suffix longer than the text matches none.
TEST(EndsWithNoCase, ComparesTheLastBytesFoldingAsciiCaseOnly) {
    struct Row {
        const char* text;
        const char* suffix;
        unsigned char want;
    } rows[] = {
        {"save.sd", ".sd", 1},
        {"SAVE.SD", ".sd", 1},
        {"a.Sd", ".SD", 1},
        {".sd", ".sd", 1},
        {"sd", ".sd", 0},
        {"a.sdx", ".sd", 0},
        {"a.sd.bak", ".sd", 0},
        {"", "", 1},
        {"anything", "", 1},
        {"", ".sd", 0},
        {"\x82\xA0", "\x82\xA0", 1},
        {"\x82\xA0", "\x82\xC0", 0},  // bytes from 0x80 up match only themselves
        {"x\xC1", "\xE1", 0},         // no folding above ASCII
        // Byte-wise: the trail byte 0x53 ('S') of a double-byte character folds like a letter.
        {"\x83\x53", "s", 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(EndsWithNoCase(row.text, row.suffix), row.want)
            << Escaped(row.text) << " / " << Escaped(row.suffix);
    }
}

class AllocZeroedTest : public StandinTest {};

TEST_F(AllocZeroedTest, GivesZeroedBlocksOrNullWhenTheHeapRefuses) {
    unsigned char* block = static_cast<unsigned char*>(AllocZeroed(300));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }
    ReleaseBlock(block);
    // The count of 1 starts from this call, so the next HeapAlloc is refused and AllocZeroed must
    // return null. The outstanding count of 0 then shows that neither the freed block nor the
    // refused one is left behind.
    standin::FailFunction("HeapAlloc", 1, false);
    EXPECT_EQ(AllocZeroed(16), nullptr);
    EXPECT_EQ(standin::HeapBlocksOutstanding(), 0);
}

}  // namespace
