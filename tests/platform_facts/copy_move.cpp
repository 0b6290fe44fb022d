// CopyFileA and MoveFileExA on their own: what they refuse, and what they leave.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Copies a source with `sourceAttributes` onto an existing destination with
// `destinationAttributes`: the outcome, and the destination's bytes and attributes after.
std::string CopyOnto(const Scene& s, DWORD sourceAttributes, DWORD destinationAttributes) {
    // Both files are rewritten first, so the bytes compared afterwards are known: "new" for the
    // source and "old" for the destination.
    const std::string source = s.folder + "\\new.ini", destination = s.folder + "\\inst.ini";
    Put(source, "new");
    Put(destination, "old");
    SetFileAttributesA(source.c_str(), sourceAttributes);
    SetFileAttributesA(destination.c_str(), destinationAttributes);
    // FALSE allows overwriting. The outcome is followed by the destination's bytes and the
    // attributes Lookup reports, as in "error 5, old, attributes 0x2".
    std::string out = Outcome(CopyFileA(source.c_str(), destination.c_str(), FALSE));
    out += ", " + Content(destination) + ", " + Lookup(destination);
    // Attributes are reset only after they are recorded, so a hidden, system or read-only
    // destination is not left behind for the next row.
    SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    return out;
}

// The copy of `from` to `to` (names in the scene's folder, which has a file new.ini, a file
// inst.ini and a folder pac).
std::string Copy(const Scene& s, const std::string& from, const std::string& to,
                 BOOL failIfExists) {
    Put(s.folder + "\\new.ini", "new");
    Put(s.folder + "\\inst.ini", "old");
    // The folder pac lets rows copy onto a folder or from one.
    MakeFolder(s.folder + "\\pac");
    return Outcome(
        CopyFileA((s.folder + "\\" + from).c_str(), (s.folder + "\\" + to).c_str(), failIfExists));
}

// Renames from (bytes "new") to `to`, as `arrange` left it: the outcome, whether the source is
// still there, and the destination's bytes.
std::string Move(const Scene& s, DWORD flags, int arrange) {
    const std::string from = s.folder + "\\from", to = s.folder + "\\to";
    Put(from, "new");
    // Arrangements 1 and 3 both put an old file at the destination, and 3 then makes it read-only;
    // arrangement 2 puts a folder there instead.
    if (arrange == 1 || arrange == 3)
        Put(to, "old");
    if (arrange == 2)
        MakeFolder(to);
    if (arrange == 3)
        SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string out = Outcome(MoveFileExA(from.c_str(), to.c_str(), flags));
    // Lookup gives "error 2" (file not found) only when the source no longer exists, which is how
    // a completed rename shows.
    out += Lookup(from) == "error 2" ? ", source gone, " : ", source kept, ";
    // Clears the read-only flag left by arrangement 3 before the destination's bytes are read and
    // the scene ends.
    SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    return out + Content(to);
}

}  // namespace

// Each row holds a name, the scene to run, the result expected on Windows, an optional note naming
// where Wine differs, and Wine's result, which is empty when there is no note.
std::vector<Fact> CopyMoveFacts() {
    const char* kHidden = "`CopyFileA` onto a hidden or system file";
    const char* kAttributes = "`CopyFileA` onto an existing file: the destination's attributes";
    const DWORD archive = FILE_ATTRIBUTE_ARCHIVE;
    // Attribute values combine flags: 0x22 is hidden plus archive, 0x24 is system plus archive and
    // 0x21 is read-only plus archive.
    std::vector<Fact> rows = {
        {"copy onto a hidden file",
         [](const Scene& s) { return CopyOnto(s, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN); },
         "error 5, old, attributes 0x2", kHidden, "ok, new, attributes 0x22"},
        {"copy onto a system file",
         [](const Scene& s) { return CopyOnto(s, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_SYSTEM); },
         "error 5, old, attributes 0x4", kHidden, "ok, new, attributes 0x24"},
        {"hidden source onto a hidden file",
         [](const Scene& s) { return CopyOnto(s, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN); },
         "ok, new, attributes 0x22", nullptr, ""},
        {"read-only source onto a plain file",
         [archive](const Scene& s) { return CopyOnto(s, FILE_ATTRIBUTE_READONLY, archive); },
         "ok, new, attributes 0x21", kAttributes, "ok, new, attributes 0x20"},
        {"copy, failing if the destination exists",
         [](const Scene& s) { return Copy(s, "new.ini", "inst.ini", TRUE); }, "error 80", nullptr,
         ""},
        {"copy to a new name, failing if it exists",
         [](const Scene& s) { return Copy(s, "new.ini", "other.ini", TRUE); }, "ok", nullptr, ""},
        {"copy onto a folder", [](const Scene& s) { return Copy(s, "new.ini", "pac", FALSE); },
         "error 5", nullptr, ""},
        {"copy into a missing folder",
         [](const Scene& s) { return Copy(s, "new.ini", "Nowhere\\inst.ini", FALSE); }, "error 3",
         nullptr, ""},
        {"copy of a missing file",
         [](const Scene& s) { return Copy(s, "missing.ini", "x.ini", FALSE); }, "error 2", nullptr,
         ""},
        {"copy of a folder", [](const Scene& s) { return Copy(s, "pac", "x.ini", FALSE); },
         "error 5", nullptr, ""},
    };
    // Move rows are listed compactly here and expanded into Fact rows below.
    struct MoveRow {
        const char* name;
        DWORD flags;
        int arrange;  // 0 nothing, 1 a file, 2 a folder, 3 a read-only file
        const char* windows;
        const char* wine;  // as root; nullptr: as Windows
    } moves[] = {
        {"rename to a new name", 0, 0, "ok, source gone, new", nullptr},
        {"rename replacing a file", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, 1,
         "ok, source gone, new", nullptr},
        {"rename onto a file without replacing", 0, 1, "error 183, source kept, old", nullptr},
        {"rename onto a folder", MOVEFILE_REPLACE_EXISTING, 2, "error 5, source kept, (none)",
         nullptr},
        {"rename onto a read-only file", MOVEFILE_REPLACE_EXISTING, 3, "error 5, source kept, old",
         "ok, source gone, new"},
    };
    // flags and arrange are copied into locals and captured by value, because the lambdas outlive
    // both the loop and the local moves array.
    for (const MoveRow& move : moves) {
        DWORD flags = move.flags;
        int arrange = move.arrange;
        // A note is attached only to rows that give a separate Wine result.
        rows.push_back({move.name,
                        [flags, arrange](const Scene& s) { return Move(s, flags, arrange); },
                        move.windows, move.wine ? "Overwriting a read-only file" : nullptr,
                        move.wine ? move.wine : ""});
    }
    return rows;
}

}  // namespace facts
