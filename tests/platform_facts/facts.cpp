// The families of facts and the small answers they share.
#include "tests/platform_facts/facts.h"

#include <cstdio>

namespace facts {

const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x83\x41";
const std::string kDi = "\x83\x61";

const std::vector<Family>& Families() {
    // A function-local static is built on the first call and returned after that; each family
    // holds a function, so its rows are made only when that function is called.
    static const std::vector<Family> families = {
        {"paths", PathFacts},
        {"create-file", CreateFileFacts},
        {"sharing", SharingFacts},
        {"copy-move", CopyMoveFacts},
        {"enumeration", EnumerationFacts},
        {"current-directory", CurrentDirectoryFacts},
        {"registry", RegistryFacts},
        {"mutexes", MutexFacts},
        {"times", TimeFacts},
    };
    return families;
}

Fact Row(const std::string& name, std::function<std::string(const Scene&)> answer,
         const std::string& windows) {
    // nullptr and "": the row carries no Wine mark.
    return {name, answer, windows, nullptr, ""};
}

std::string Number(unsigned long long value) {
    char text[32];
    // 32 characters hold the largest 64-bit value in decimal (20 digits) and its terminator.
    std::snprintf(text, sizeof text, "%llu", value);
    return text;
}

// GetLastError is read at the time of this call, so it must come before any other call that may
// change the error.
std::string Outcome(bool succeeded) { return succeeded ? "ok" : "error " + Number(GetLastError()); }

std::string Lookup(const std::string& path) {
    // Cleared first, so the error reported is this lookup's own.
    SetLastError(0);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Outcome(false);
    char text[32];
    // Lowercase hex without padding: a plain archived file gives "attributes 0x20".
    std::snprintf(text, sizeof text, "attributes 0x%lx", static_cast<unsigned long>(attributes));
    return text;
}

std::string Content(const std::string& path) {
    // All three sharing flags let it read a file that another handle, even a writer, holds open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(none)";
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    // Stops at a failed read or a zero-byte read at the end of the file; on failure, the bytes
    // read so far are returned.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Put(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    // A short write counts as failure, as does a failed one.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
              put == bytes.size();
    // CloseHandle is evaluated first, so the handle is closed even when the write failed.
    return CloseHandle(file) && ok;
}

std::string TryOpen(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    SetLastError(0);
    HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Outcome(false);
    CloseHandle(file);
    return "ok";
}

}  // namespace facts
