// The other programs and the set-up of the facts under Wine: a real helper process
// (e2e_holder.exe, beside this program) holds files, mutexes and events; the registry is set
// up through the platform's own calls.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <string>
#include <vector>

#include "tests/e2e/tools/hex.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

const DWORD kReadyTimeoutMs = 20000;

struct Holder {
    HANDLE process;
    HANDLE stop;
};
std::vector<Holder> holders;  // by id - 1; a released one has no process

std::string HolderPath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, length);
    return self.substr(0, self.rfind('\\') + 1) + "e2e_holder.exe";
}

// Starts the holder with the options and waits until it has set up its role. 0 when it ended
// first: the role was refused.
int StartHolder(const std::string& options) {
    int id = static_cast<int>(holders.size()) + 1;
    std::string prefix =
        "facts_holder_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(id);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (prefix + "_ready").c_str());
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, (prefix + "_stop").c_str());
    std::string line = "\"" + HolderPath() + "\" --ready " + prefix + "_ready --stop " + prefix +
                       "_stop " + options;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        CloseHandle(ready);
        CloseHandle(stop);
        return 0;
    }
    CloseHandle(process.hThread);
    HANDLE waits[2] = {ready, process.hProcess};
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kReadyTimeoutMs);
    CloseHandle(ready);
    holders.push_back({process.hProcess, stop});
    if (woke != WAIT_OBJECT_0) {
        Release(id);
        return 0;
    }
    return id;
}

std::string Hex(const std::string& bytes) { return "hex:" + e2e::EncodeHex(bytes); }

std::string Mode(DWORD access, DWORD share) {
    std::string out;
    if (access & GENERIC_READ)
        out += "r";
    if (access & GENERIC_WRITE)
        out += "w";
    if (access & DELETE)
        out += "d";
    if (out.empty())
        out = "-";
    out += "/";
    if (share & FILE_SHARE_READ)
        out += "r";
    if (share & FILE_SHARE_WRITE)
        out += "w";
    if (share & FILE_SHARE_DELETE)
        out += "d";
    if (out.back() == '/')
        out += "-";
    return out;
}

HKEY Create(const std::string& subKey) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    return key;
}

}  // namespace

bool PrepareScene(const std::string& folder) { return MakeFolder(folder); }

bool MakeFolder(const std::string& path) {
    size_t slash = path.rfind('\\');
    if (slash != std::string::npos && slash > 2)
        MakeFolder(path.substr(0, slash));
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool PlantFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    return CloseHandle(file) && ok;
}

int HoldFile(const std::string& path, DWORD access, DWORD share, bool mapped) {
    return StartHolder("--mode " + Mode(access, share) + (mapped ? " --map " : " --file ") +
                       Hex(path));
}

int HoldMutex(const std::string& name) { return StartHolder("--mutex " + Hex(name)); }
int HoldEvent(const std::string& name) { return StartHolder("--event " + Hex(name)); }

void Release(int id) {
    if (id <= 0 || id > static_cast<int>(holders.size()))
        return;
    Holder& holder = holders[id - 1];
    if (holder.process == nullptr)
        return;
    SetEvent(holder.stop);
    WaitForSingleObject(holder.process, kReadyTimeoutMs);
    CloseHandle(holder.process);
    CloseHandle(holder.stop);
    holder.process = nullptr;
}

void CreateKey(const std::string& subKey) { RegCloseKey(Create(subKey)); }

void SetValue(const std::string& subKey, const std::string& name, DWORD type,
              const std::string& data) {
    HKEY key = Create(subKey);
    // The ANSI call keeps a terminator that follows the data given, though not counted in its
    // size; a value stored without one needs other bytes after it.
    std::string bytes = data + "#";
    RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

void DenyFullAccess(const std::string& subKey) {
    HKEY key = Create(subKey);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // Everyone may read the key and change its rights back; nobody may write it.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KRWD;;;WD)", SDDL_REVISION_1,
                                                             &readOnly, nullptr)) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly);
        LocalFree(readOnly);
    }
    RegCloseKey(key);
}

}  // namespace facts
