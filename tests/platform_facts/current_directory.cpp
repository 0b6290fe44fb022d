// The current directory: what may become it, how it is given back, and what it resolves.
#include <cstring>
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

std::string Data(const Scene& s) {
    MakeFolder(s.folder + "\\Game\\Data");
    Put(s.folder + "\\Game\\Data\\f", "x");
    return s.folder + "\\Game";
}

// GetCurrentDirectoryA into a buffer `extra` characters larger than the text and its
// terminator need (negative: smaller): what it returns against what was needed, and the text.
std::string Get(const Scene& s, int extra) {
    SetCurrentDirectoryA((Data(s) + "\\\\Data\\..\\").c_str());
    const std::string want = s.folder + "\\Game";
    char buffer[MAX_PATH + 2];
    std::memset(buffer, '#', sizeof buffer);
    DWORD needed = static_cast<DWORD>(want.size() + 1);
    DWORD result =
        GetCurrentDirectoryA(static_cast<DWORD>(static_cast<int>(needed) + extra), buffer);
    std::string out = result == needed ? "needed" : result == needed - 1 ? "length" : "other";
    if (result == needed - 1)
        out += std::string(", ") + (want == buffer ? "the folder" : buffer);
    return out;
}

}  // namespace

std::vector<Fact> CurrentDirectoryFacts() {
    return {
        Row(
            "a file cannot become it",
            [](const Scene& s) {
                return Outcome(SetCurrentDirectoryA((Data(s) + "\\Data\\f").c_str()));
            },
            "error 267"),
        Row(
            "a missing folder cannot",
            [](const Scene& s) {
                return Outcome(SetCurrentDirectoryA((Data(s) + "\\Nothing").c_str()));
            },
            "error 2"),
        Row(
            "a buffer one short", [](const Scene& s) { return Get(s, -1); }, "needed"),
        Row(
            "a buffer just large enough, the path normalised",
            [](const Scene& s) { return Get(s, 0); }, "length, the folder"),
        Row(
            "a larger buffer", [](const Scene& s) { return Get(s, 1); }, "length, the folder"),
        Row(
            "relative paths resolve against it",
            [](const Scene& s) {
                SetCurrentDirectoryA(Data(s).c_str());
                return Lookup("Data\\f");
            },
            "attributes 0x20"),
    };
}

}  // namespace facts
