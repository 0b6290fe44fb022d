// How a path is resolved: case, separators, relative forms, what is refused, how long it may be.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Difference key carried by the 260-character rows below: Windows answers error 3 there, while
// Wine finds the file.
const char kLongPath[] = "Longest path an ANSI file call takes";

// The scene's folder with Game\Inst.ini, Game\pac\ and ア\f in it.
std::string Game(const Scene& s) {
    // Rows call this for the folders and files it plants, even when they discard the path it
    // returns, as the two rows with kA and kDi do.
    MakeFolder(s.folder + "\\Game\\pac");
    MakeFolder(s.folder + "\\" + kA);
    Put(s.folder + "\\Game\\Inst.ini", "x");
    Put(s.folder + "\\" + kA + "\\f", "x");
    // Returned without a trailing separator, so each row appends its own; the rows taking
    // substr(2) or substr(3) rely on the scene folder starting with a drive letter, colon and
    // backslash.
    return s.folder + "\\Game";
}

// Only ASCII a to z change, so the bytes of double-byte characters are left alone; the whole path
// is raised, scene folder included, e.g. ...\Game\inst.ini becomes ...\GAME\INST.INI.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Only the folder part passes through this; the row then appends //pac, so its path also holds a
// doubled forward slash.
std::string Slashes(std::string text) {
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

// The lookup of a path of `total` characters in a folder of 200 such `unit`s (one character
// each, one or two bytes). The file is planted beside the ANSI calls, which may refuse it.
std::string LookupOfLength(const Scene& s, const std::string& unit, size_t total) {
    std::string folder = s.folder + "\\";
    // One-byte units repeat 200 times and two-byte units 80 times, so the folder's length in
    // characters differs from its length in bytes.
    for (int i = 0; i < (unit.size() == 1 ? 200 : 80); ++i)
        folder += unit;
    MakeFolder(folder);
    // Counts characters, not bytes: the scene folder, one separator and one character per unit.
    // With a 10-character scene folder and unit "a" this is 211, and a total of 259 leaves 259 -
    // 211 - 1 = 47 'b's for the name; with a two-byte unit it is 91, leaving 167.
    size_t folderChars = s.folder.size() + 1 + (unit.size() == 1 ? 200 : 80);
    // total must exceed folderChars, or the size_t subtraction wraps; the 1 is the separator
    // before the file name.
    std::string path = folder + "\\" + std::string(total - folderChars - 1, 'b');
    PlantFile(path, "x");
    return Lookup(path);
}

}  // namespace

std::vector<Fact> PathFacts() {
    // 0x20 is the archive attribute a newly written file carries, 0x10 the directory attribute.
    const std::string file = "attributes 0x20", folder = "attributes 0x10";
    std::vector<Fact> rows = {
        Row(
            "exact", [](const Scene& s) { return Lookup(Game(s) + "\\Inst.ini"); }, file),
        Row(
            "any case", [](const Scene& s) { return Lookup(Upper(Game(s) + "\\inst.ini")); }, file),
        Row(
            "double separator", [](const Scene& s) { return Lookup(Game(s) + "\\\\Inst.ini"); },
            file),
        Row(
            "forward slashes", [](const Scene& s) { return Lookup(Slashes(Game(s)) + "//pac"); },
            folder),
        Row(
            "trailing separator", [](const Scene& s) { return Lookup(Game(s) + "\\pac\\"); },
            folder),
        Row(
            "relative to the current directory",
            [](const Scene& s) {
                // The working directory stays changed after the row; the runner sets it back to
                // the base folder after every fact.
                SetCurrentDirectoryA(Game(s).c_str());
                return Lookup("Inst.ini");
            },
            file),
        Row(
            "dot and dot-dot",
            [](const Scene& s) {
                SetCurrentDirectoryA(Game(s).c_str());
                // pac\.. cancels out, leaving Game\Inst.ini.
                return Lookup(".\\pac\\..\\Inst.ini");
            },
            file),
        Row(
            "from the drive's root",
            [](const Scene& s) { return Lookup(Game(s).substr(2) + "\\Inst.ini"); }, file),
        Row(
            "drive and relative name",
            [](const Scene& s) {
                SetCurrentDirectoryA(Game(s).c_str());
                // A drive letter with no separator means that drive's current directory, just set
                // to Game; this holds only when the scene folder is on drive C.
                return Lookup("C:Inst.ini");
            },
            file),
        Row(
            "dot-dot above the root",
            [](const Scene& s) {
                // substr(3) drops C:\, so the path climbs two levels above the root before naming
                // the folder again; dot-dot at a root stays at the root.
                return Lookup("C:\\..\\..\\" + Game(s).substr(3) + "\\Inst.ini");
            },
            file),
        Row(
            "missing file", [](const Scene& s) { return Lookup(Game(s) + "\\missing.ini"); },
            "error 2"),
        Row(
            "missing folder",
            [](const Scene& s) { return Lookup(s.folder + "\\Missing\\Inst.ini"); }, "error 3"),
        Row(
            "a file as a folder", [](const Scene& s) { return Lookup(Game(s) + "\\Inst.ini\\x"); },
            "error 3"),
        Row(
            "no such drive", [](const Scene&) { return Lookup("Q:\\Game\\Inst.ini"); }, "error 3"),
        Row(
            "wildcard in a name", [](const Scene& s) { return Lookup(Game(s) + "\\In*t.ini"); },
            "error 123"),
        Row(
            "Shift-JIS folder",
            [](const Scene& s) {
                Game(s);
                // Game(s) has made the kA folder and its file f; the lookup names them from the
                // scene folder directly.
                return Lookup(s.folder + "\\" + kA + "\\f");
            },
            file),
        Row(
            "trail bytes never fold",
            [](const Scene& s) {
                Game(s);
                // Same shape as the row above but with kDi, for which no folder was made, so the
                // expected answer is path not found (3).
                return Lookup(s.folder + "\\" + kDi + "\\f");
            },
            "error 3"),
        // A network path naming no share: refused (the error differs, no caller reads it).
        Row(
            "two leading separators",
            [](const Scene&) {
                // The literal is two backslashes and then a name; any error code counts as
                // refused, so the row only checks that nothing is found.
                return Lookup("\\\\tvcfg.dat").compare(0, 6, "error ") == 0 ? "refused" : "found";
            },
            "refused"),
    };
    // 259 characters of full path pass, 260 are a path not found, more are too long; counted
    // in characters, so a double-byte character counts once.
    struct Length {
        const char* unit;
        size_t total;
        const char* windows;
    } lengths[] = {{"a", 259, "attributes 0x20"}, {"a", 260, "error 3"},
                   {"a", 261, "error 206"},       {"\x83\x41", 259, "attributes 0x20"},
                   {"\x83\x41", 260, "error 3"},  {"\x83\x41", 261, "error 206"}};
    // Each row captures its unit and total by value; the Windows answer is 0x20 at 259 characters,
    // 3 at 260 and 206 (name too long) at 261, for one- and two-byte units alike.
    for (const Length& length : lengths) {
        std::string unit = length.unit;
        size_t total = length.total;
        std::string name =
            Number(total) + " characters" + (unit.size() == 1 ? "" : ", double-byte");
        // Only the 260-character rows carry a difference: they name kLongPath and expect
        // attributes 0x20 from Wine; the others pass nullptr and an empty Wine answer.
        bool laxer = total == 260;
        rows.push_back(
            {name, [unit, total](const Scene& s) { return LookupOfLength(s, unit, total); },
             length.windows, laxer ? kLongPath : nullptr, laxer ? "attributes 0x20" : ""});
    }
    return rows;
}

}  // namespace facts
