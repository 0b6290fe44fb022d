// File times go with the handle: any handle reads them, one opened for writing sets them, a
// null time is left alone, and the plain copy carries the last-write time.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

const unsigned long long kTime = 132223968001234567ULL;

std::string LastWrite(HANDLE file) {
    FILETIME time = {0, 0};
    if (!GetFileTime(file, nullptr, nullptr, &time))
        return Outcome(false);
    return Number((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                  time.dwLowDateTime);
}

std::string LastWrite(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Outcome(false);
    std::string out = LastWrite(file);
    CloseHandle(file);
    return out;
}

// Sets the time through a reader (`step` 0), a writer (1), or a writer with null times after
// the writer set it (2); reads it back through the reader.
std::string SetThrough(const Scene& s, int step) {
    const std::string path = s.folder + "\\inst.ini";
    Put(path, "bytes");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE reader =
        CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE writer =
        CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME written = {static_cast<DWORD>(kTime), static_cast<DWORD>(kTime >> 32)};
    std::string out;
    if (step == 0)
        out = Outcome(SetFileTime(reader, nullptr, nullptr, &written));
    if (step >= 1)
        out = Outcome(SetFileTime(writer, nullptr, nullptr, &written));
    if (step == 2)
        out += ", " + Outcome(SetFileTime(writer, nullptr, nullptr, nullptr));
    if (step >= 1)
        out += ", " + LastWrite(reader);
    CloseHandle(reader);
    CloseHandle(writer);
    return out;
}

}  // namespace

std::vector<Fact> TimeFacts() {
    return {
        {"set through a reader", [](const Scene& s) { return SetThrough(s, 0); }, "error 5",
         "File times", "ok"},
        {"set through a writer, read through a reader",
         [](const Scene& s) { return SetThrough(s, 1); }, "ok, " + Number(kTime), nullptr, ""},
        {"null times leave it", [](const Scene& s) { return SetThrough(s, 2); },
         "ok, ok, " + Number(kTime), nullptr, ""},
        {"the plain copy carries the last-write time",
         [](const Scene& s) {
             SetThrough(s, 1);
             std::string copy = s.folder + "\\copy.ini";
             std::string out =
                 Outcome(CopyFileA((s.folder + "\\inst.ini").c_str(), copy.c_str(), FALSE));
             return out + ", " + LastWrite(copy);
         },
         "ok, " + Number(kTime), nullptr, ""},
    };
}

}  // namespace facts
