// FindFirstFileA and FindNextFileA: what a pattern matches, the names as stored, the errors.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// The scene's folder with Saves\a.sd, Saves\b.sdx, Saves\noext and Saves\sub\.
std::string Saves(const Scene& s) {
    // Two extensions of different lengths, a name with none and a subfolder let the rows show that
    // "*.sd" passes over "b.sdx" while "*" and "*.*" take all four.
    const std::string saves = s.folder + "\\Saves";
    MakeFolder(saves + "\\sub");
    Put(saves + "\\a.sd", "x");
    Put(saves + "\\b.sdx", "x");
    Put(saves + "\\noext", "x");
    return saves;
}

// Every name the pattern lists with its attributes, "." and ".." where the platform gives them
// and the rest sorted (the order is the file system's), then how the listing ended.
std::string List(const std::string& pattern) {
    WIN32_FIND_DATAA data;
    // Cleared so that a failed FindFirstFileA reports its own error, for example "error 2" when
    // nothing matches.
    SetLastError(0);
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return Outcome(false);
    std::vector<std::string> dots, names;
    do {
        char attributes[16];
        // The mask 0x37 keeps the read-only, hidden, system, directory and archive bits, so a
        // folder prints ":10" and a plain file ":20" whatever else is set.
        std::snprintf(attributes, sizeof attributes, ":%lx",
                      static_cast<unsigned long>(data.dwFileAttributes & 0x37));
        std::string name = data.cFileName;
        (name == "." || name == ".." ? dots : names).push_back(name + attributes);
    } while (FindNextFileA(find, &data));
    // The loop ends when FindNextFileA fails; its last error is read here, before FindClose can
    // change it, and is 18 when the listing simply ran out.
    std::string end = Outcome(false);
    FindClose(find);
    // Sorted by bytes, so the answer does not depend on the file system's order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : dots)
        out += name + " ";
    for (const std::string& name : names)
        out += name + " ";
    return out + end;
}

}  // namespace

std::vector<Fact> EnumerationFacts() {
    return {
        Row(
            "*.* lists everything, dots first",
            [](const Scene& s) { return List(Saves(s) + "\\*.*"); },
            ".:10 ..:10 a.sd:20 b.sdx:20 noext:20 sub:10 error 18"),
        Row(
            "* is *.*", [](const Scene& s) { return List(Saves(s) + "\\*"); },
            ".:10 ..:10 a.sd:20 b.sdx:20 noext:20 sub:10 error 18"),
        Row(
            "an extension", [](const Scene& s) { return List(Saves(s) + "\\*.sd"); },
            "a.sd:20 error 18"),
        Row(
            "a literal name matches without case",
            [](const Scene& s) { return List(Saves(s) + "\\A.SD"); }, "a.sd:20 error 18"),
        Row(
            "no match", [](const Scene& s) { return List(Saves(s) + "\\*.txt"); }, "error 2"),
        Row(
            "trailing separator", [](const Scene& s) { return List(Saves(s) + "\\"); }, "error 2"),
        Row(
            "missing folder", [](const Scene& s) { return List(s.folder + "\\Missing\\*.*"); },
            "error 3"),
        // Refused; which error is not documented, and no caller reads it.
        Row(
            "a file as a folder",
            [](const Scene& s) {
                // Only the "error " prefix is compared, so any failing error counts as refused.
                return List(Saves(s) + "\\a.sd\\*.*").compare(0, 6, "error ") == 0 ? "refused"
                                                                                   : "listed";
            },
            "refused"),
        Row(
            "Shift-JIS names as stored",
            [](const Scene& s) {
                MakeFolder(s.folder + "\\" + kSoft);
                // The header gives kHyo a second byte equal to a backslash; the row checks that
                // the name comes back with its bytes as stored, not split at that byte.
                Put(s.folder + "\\" + kSoft + "\\" + kHyo + ".sd", "x");
                return List(s.folder + "\\" + kSoft + "\\*.sd");
            },
            kHyo + ".sd:20 error 18"),
        Row(
            "a drive's root has no dots",
            [](const Scene&) {
                // The real drive root is listed, and only the first two characters are compared,
                // since what else it holds is not known.
                std::string listing = List("C:\\*");
                return listing.compare(0, 2, ".:") == 0 ? "dots" : "no dots";
            },
            "no dots"),
        Row(
            "a find handle is no handle to close",
            [](const Scene& s) {
                WIN32_FIND_DATAA data;
                HANDLE find = FindFirstFileA((Saves(s) + "\\*").c_str(), &data);
                // CloseHandle is expected to refuse the find handle with error 6, which leaves it
                // open for FindClose to succeed.
                std::string out = Outcome(CloseHandle(find));
                return out + ", then " + Outcome(FindClose(find));
            },
            "error 6, then ok"),
    };
}

}  // namespace facts
