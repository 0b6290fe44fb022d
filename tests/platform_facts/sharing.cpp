// Sharing between the updater's calls and another program's open of the same file, a mapped
// view, and the read-only attribute: what each call may do, and that a refused call changes
// nothing.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Share masks for the holds and the tested opens: kAll allows reading, writing and deleting, while
// kRw withholds delete.
const DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD kRw = FILE_SHARE_READ | FILE_SHARE_WRITE;

// An operation on the held file `file` (bytes "old"), with `other` (bytes "new") beside it.
std::string Operate(const std::string& operation, const std::string& file,
                    const std::string& other) {
    // Clears the last error first, so an error code reported for this operation cannot be left
    // over from an earlier call.
    SetLastError(0);
    // Each name picks one call on file; the three read opens differ only in the sharing they ask
    // for.
    if (operation == "read sharing rw")
        return TryOpen(file, GENERIC_READ, kRw, OPEN_EXISTING);
    if (operation == "read sharing none")
        return TryOpen(file, GENERIC_READ, 0, OPEN_EXISTING);
    if (operation == "read sharing r")
        return TryOpen(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (operation == "write sharing rw")
        return TryOpen(file, GENERIC_WRITE, kRw, OPEN_EXISTING);
    if (operation == "recreate")
        return TryOpen(file, GENERIC_WRITE, kRw, CREATE_ALWAYS);
    // delete and move away act on the held file itself; move onto and copy onto replace it with
    // other, whose bytes are new.
    if (operation == "delete")
        return Outcome(DeleteFileA(file.c_str()));
    if (operation == "move away")
        return Outcome(MoveFileExA(file.c_str(), (file + ".old").c_str(), 0));
    if (operation == "move onto")
        return Outcome(MoveFileExA(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    if (operation == "copy from")
        return Outcome(CopyFileA(file.c_str(), (file + ".copy").c_str(), FALSE));
    if (operation == "copy onto")
        return Outcome(CopyFileA(other.c_str(), file.c_str(), FALSE));
    // A misspelt operation gives this text, which matches no expected answer, so its row fails.
    return "no such operation";
}

// The operation's outcome while another program holds the file, and the file's bytes after.
std::string WhileHeld(const Scene& s, DWORD access, DWORD share, bool mapped,
                      const std::string& operation) {
    // Both files are written fresh for every row; the file's bytes, read after the hold is
    // released, show whether a refused call changed anything, e.g. error 32 with old.
    const std::string file = s.folder + "\\bn.tvp", other = s.folder + "\\new.tvp";
    Put(file, "old");
    Put(other, "new");
    // HoldFile gives 0 when the other program's own open is refused; the row then answers with a
    // text no expectation holds.
    int hold = HoldFile(file, access, share, mapped);
    if (hold == 0)
        return "the hold was refused";
    std::string out = Operate(operation, file, other);
    // Released before the bytes are read, so the hold cannot block the read of Content.
    Release(hold);
    return out + ", " + Content(file);
}

// The operation on a read-only file.
std::string ReadOnly(const Scene& s, const std::string& operation) {
    const std::string file = s.folder + "\\bn.tvp", other = s.folder + "\\new.tvp";
    Put(file, "old");
    Put(other, "new");
    // Set only after both files are written, so neither Put meets a read-only file.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string out = Operate(operation, file, other);
    out += ", " + Content(file);
    // Cleared afterwards so the file does not stay read-only in the scene's folder once the row
    // ends.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    return out;
}

// Renders a hold as access/share letters for the row names: GENERIC_READ|GENERIC_WRITE with
// FILE_SHARE_READ gives rw/r, access 0 with kRw gives -/rw, and GENERIC_READ with share 0 gives
// r/-.
std::string Letters(DWORD access, DWORD share) {
    std::string out;
    out += (access & GENERIC_READ) ? "r" : "";
    out += (access & GENERIC_WRITE) ? "w" : "";
    out += (access & DELETE) ? "d" : "";
    out += access == 0 ? "-" : "";
    out += "/";
    out += (share & FILE_SHARE_READ) ? "r" : "";
    out += (share & FILE_SHARE_WRITE) ? "w" : "";
    out += (share & FILE_SHARE_DELETE) ? "d" : "";
    out += share == 0 ? "-" : "";
    return out;
}

}  // namespace

std::vector<Fact> SharingFacts() {
    // The copy reads its source sharing everything and writes its destination sharing reading
    // and writing; a rename never replaces an open file, whatever the file shares.
    struct Row {
        // One hold (its access, its sharing, and whether it maps a view) and one operation;
        // windows is the outcome, then the file's bytes. Error 32 is a sharing violation, 5 access
        // denied, and 1224 the refusal of a file with a user-mapped section.
        DWORD access;
        DWORD share;
        bool mapped;
        const char* operation;
        const char* windows;
    } table[] = {
        {GENERIC_READ, kRw, false, "read sharing rw", "ok, old"},
        {GENERIC_READ, kRw, false, "write sharing rw", "ok, old"},
        {GENERIC_READ, kRw, false, "delete", "error 32, old"},
        {GENERIC_READ, kRw, false, "move away", "error 32, old"},
        {GENERIC_READ, kRw, false, "move onto", "error 5, old"},
        {GENERIC_READ, kRw, false, "copy from", "ok, old"},
        {GENERIC_READ, kRw, false, "copy onto", "ok, new"},
        {GENERIC_READ, FILE_SHARE_READ, false, "write sharing rw", "error 32, old"},
        {GENERIC_READ, FILE_SHARE_READ, false, "read sharing r", "ok, old"},
        {GENERIC_READ, FILE_SHARE_READ, false, "copy onto", "error 32, old"},
        {GENERIC_READ, 0, false, "read sharing rw", "error 32, old"},
        {GENERIC_READ, kRw, false, "read sharing none", "error 32, old"},
        {GENERIC_WRITE, kRw, false, "read sharing rw", "ok, old"},
        {GENERIC_WRITE, kRw, false, "read sharing r", "error 32, old"},
        {GENERIC_WRITE, FILE_SHARE_READ, false, "copy onto", "error 32, old"},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false, "copy from", "ok, old"},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, false, "copy onto", "ok, new"},
        {GENERIC_READ, FILE_SHARE_WRITE, false, "copy from", "error 32, old"},
        {DELETE, FILE_SHARE_READ, false, "copy from", "ok, old"},
        {DELETE, kAll, false, "copy onto", "error 32, old"},
        {GENERIC_READ, kAll, false, "delete", "ok, (none)"},
        {GENERIC_READ, kAll, false, "move away", "ok, (none)"},
        {GENERIC_READ, kAll, false, "move onto", "error 5, old"},
        {0, kRw, false, "read sharing r", "ok, old"},
        // A mapped view: the file cannot be truncated, deleted or replaced, while other opens
        // stay as their sharing allows.
        {GENERIC_READ, kRw, true, "recreate", "error 1224, old"},
        {GENERIC_READ, kRw, true, "copy onto", "error 1224, old"},
        {GENERIC_READ, kRw, true, "delete", "error 32, old"},
        {GENERIC_READ, kRw, true, "move onto", "error 5, old"},
        {GENERIC_READ, kRw, true, "write sharing rw", "ok, old"},
    };
    std::vector<Fact> rows;
    for (const Row& row : table) {
        DWORD access = row.access, share = row.share;
        bool mapped = row.mapped;
        std::string operation = row.operation;
        // E.g. "copy onto while held r/rw" or "recreate while held r/rw, mapped".
        std::string name =
            operation + " while held " + Letters(access, share) + (mapped ? ", mapped" : "");
        // Table rows carry no difference mark: nullptr as key and an empty Wine answer.
        rows.push_back({name,
                        [access, share, mapped, operation](const Scene& s) {
                            return WhileHeld(s, access, share, mapped, operation);
                        },
                        row.windows, nullptr, ""});
    }
    // Kept out of the table because Wine differs here: it deletes a mapped file that shares
    // deleting (ok, (none)), where Windows refuses with 5.
    rows.push_back({"delete while held r/rwd, mapped",
                    [](const Scene& s) { return WhileHeld(s, GENERIC_READ, kAll, true, "delete"); },
                    "error 5, old", "Deleting a file with a mapped view", "ok, (none)"});
    // The rule holds the other way round too: the updater's open refuses a later holder.
    rows.push_back({"another program's open after the updater's",
                    [](const Scene& s) {
                        const std::string file = s.folder + "\\bn.tvp";
                        Put(file, "old");
                        // The updater's own open reads and shares reading only, so a later writer
                        // is refused, while a later reader that shares reading and writing is
                        // held.
                        HANDLE mine = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, 0, nullptr);
                        int writer = HoldFile(file, GENERIC_WRITE, kRw, false);
                        int reader = HoldFile(file, GENERIC_READ, kRw, false);
                        // mine is closed only after both holds were tried, so each hold met the
                        // updater's open.
                        CloseHandle(mine);
                        Release(writer);
                        Release(reader);
                        // writer and reader are hold numbers, 0 when the hold was refused.
                        return std::string(writer ? "writer held" : "writer refused") +
                               (reader ? ", reader held" : ", reader refused");
                    },
                    "writer refused, reader held", nullptr, ""});
    // Read-only files: refused for everyone, administrators included; reading stays allowed.
    const char* kReadOnly = "Overwriting a read-only file";
    struct ReadOnlyRow {
        const char* operation;
        const char* windows;
        // wine is the outcome when the Wine run is root and may overwrite a read-only file;
        // nullptr means Wine gives the Windows answer.
        const char* wine;  // as root; nullptr: as Windows
    } readOnly[] = {
        {"write sharing rw", "error 5, old", "ok, old"},
        {"recreate", "error 5, old", "ok, "},
        {"copy onto", "error 5, old", "ok, new"},
        {"move onto", "error 5, old", "ok, new"},
        {"delete", "error 5, old", nullptr},
        {"read sharing r", "ok, old", nullptr},
    };
    for (const ReadOnlyRow& row : readOnly) {
        std::string operation = row.operation;
        // Rows with a wine answer are marked with kReadOnly; the others carry no key and an empty
        // Wine answer.
        rows.push_back({operation + " on a read-only file",
                        [operation](const Scene& s) { return ReadOnly(s, operation); }, row.windows,
                        row.wine ? kReadOnly : nullptr, row.wine ? row.wine : ""});
    }
    return rows;
}

}  // namespace facts
