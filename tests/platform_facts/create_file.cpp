// CreateFileA's dispositions, and what each handle may do.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Opens f.bin for reading and writing with the disposition, over an existing file ("old") or
// none: whether a handle came back, the last error, the file's bytes afterwards.
std::string Disposition(const Scene& s, DWORD disposition, bool exists) {
    const std::string path = s.folder + "\\f.bin";
    // The scene's folder starts empty, so when `exists` is false there is no f.bin for the
    // disposition to find.
    if (exists)
        Put(path, "old");
    // A nonzero value set first makes the reported error the call's own: "error 0" in a row means
    // CreateFileA itself set zero.
    SetLastError(0xDEAD);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              0, nullptr);
    std::string out = file != INVALID_HANDLE_VALUE ? "handle" : "none";
    // The error is read even when a handle came back, because CREATE_ALWAYS and OPEN_ALWAYS over
    // an existing file succeed and still set 183.
    out += ", error " + Number(GetLastError());
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // The bytes are read only after the handle is closed; a disposition that made no file leaves
    // Content answering "(none)", as with OPEN_EXISTING on nothing.
    return out + ", content '" + Content(path) + "'";
}

// A writer and a reader of one file, each used the way it was not opened, then as it was.
std::string Handles(const Scene& s, int step) {
    const std::string path = s.folder + "\\f.bin";
    // An empty file of its own makes both OPEN_EXISTING opens succeed, so step 3 reads only what
    // the writer put.
    Put(path, "");
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The second open succeeds only if its sharing allows the writer's access (write) and the
    // writer's sharing allows its own (read), hence FILE_SHARE_WRITE here and FILE_SHARE_READ
    // above.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[16] = {};
    DWORD done = 0;
    std::string out;
    if (step == 0)
        out = Outcome(ReadFile(writer, buffer, 4, &done, nullptr));
    if (step == 1)
        out = Outcome(WriteFile(reader, "abc", 3, &done, nullptr));
    if (step == 2)
        out = Outcome(FlushFileBuffers(reader));
    if (step == 3) {
        out = Outcome(WriteFile(writer, "abcdef", 6, &done, nullptr));
        out += " " + Number(done);
        out += ", " + Outcome(FlushFileBuffers(writer));
        // The reader has its own file position: over the 6 bytes, the read of 4 gives 'abcd', the
        // first 16 gives the remaining 'ef', and the second 16 succeeds at the end with 0 bytes,
        // giving ''.
        for (DWORD size : {4u, 16u, 16u}) {
            out += ReadFile(reader, buffer, size, &done, nullptr) ? ", '" : ", failed '";
            // The buffer is reused, so only the `done` bytes of this read are taken and bytes left
            // from the read before never show.
            out += std::string(buffer, done) + "'";
        }
    }
    CloseHandle(writer);
    CloseHandle(reader);
    return out;
}

}  // namespace

std::vector<Fact> CreateFileFacts() {
    struct Row {
        const char* name;
        DWORD disposition;
        bool exists;
        const char* windows;
    } table[] = {
        {"CREATE_NEW on nothing", CREATE_NEW, false, "handle, error 0, content ''"},
        {"CREATE_NEW on a file", CREATE_NEW, true, "none, error 80, content 'old'"},
        {"CREATE_ALWAYS on nothing", CREATE_ALWAYS, false, "handle, error 0, content ''"},
        {"CREATE_ALWAYS on a file", CREATE_ALWAYS, true, "handle, error 183, content ''"},
        {"OPEN_EXISTING on nothing", OPEN_EXISTING, false, "none, error 2, content '(none)'"},
        {"OPEN_EXISTING on a file", OPEN_EXISTING, true, "handle, error 0, content 'old'"},
        {"OPEN_ALWAYS on nothing", OPEN_ALWAYS, false, "handle, error 0, content ''"},
        {"OPEN_ALWAYS on a file", OPEN_ALWAYS, true, "handle, error 183, content 'old'"},
        {"TRUNCATE_EXISTING on nothing", TRUNCATE_EXISTING, false,
         "none, error 2, content '(none)'"},
        {"TRUNCATE_EXISTING on a file", TRUNCATE_EXISTING, true, "handle, error 0, content ''"},
    };
    std::vector<Fact> rows;
    for (const Row& row : table) {
        // Copied out of the row so the lambda captures values; `table` is gone once this function
        // returns, while the facts are called later.
        DWORD disposition = row.disposition;
        bool exists = row.exists;
        rows.push_back(
            {row.name,
             [disposition, exists](const Scene& s) { return Disposition(s, disposition, exists); },
             row.windows, nullptr, ""});
    }
    rows.push_back({"a folder opened as a file",
                    [](const Scene& s) {
                        // A folder opened without FILE_FLAG_BACKUP_SEMANTICS is expected to fail
                        // with error 5.
                        MakeFolder(s.folder + "\\folder");
                        return TryOpen(s.folder + "\\folder", GENERIC_READ, FILE_SHARE_READ,
                                       OPEN_EXISTING);
                    },
                    "error 5", nullptr, ""});
    const char* steps[] = {"reading through a writer", "writing through a reader",
                           "flushing a reader", "written, then read in pieces to the end"};
    // Matched to `steps` by index; the last row's answer is the text step 3 of Handles builds.
    const char* answers[] = {"error 5", "error 5", "error 5", "ok 6, ok, 'abcd', 'ef', ''"};
    for (int step = 0; step < 4; ++step) {
        rows.push_back({steps[step], [step](const Scene& s) { return Handles(s, step); },
                        answers[step], nullptr, ""});
    }
    return rows;
}

}  // namespace facts
