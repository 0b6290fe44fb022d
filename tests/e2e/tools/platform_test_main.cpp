// e2e_platform_test: the DLL loading of platform/windows/ on a real loader (Wine), in a build
// where the lookup of SetDefaultDllDirectories fails, as on systems without it.
//   fallback NAME  the fallback restriction: user32 loads from the system folder, and so does
//                  its dependency NAME although a DLL of that name lies in the program's folder;
//                  a DLL in the current directory only ("e2e_cwd_probe.dll") stays out
//   companions     the first user32 call loads user32's companions from the system folder
//   refused        run where user32, advapi32 and shell32 cannot be loaded: every wrapper
//                  fails as its call fails, and no companion loads
// One line per check: "ok", "FAIL", or "KNOWN" for a known platform difference (Wine does not
// do what Windows documents; see tests/platform_differences.md). Exit code 1 on any FAIL.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windows/dll_search.h"
#include "platform/windows/system_calls.h"

namespace {

int failures = 0;

void Check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
    if (!passed)
        ++failures;
}

// Wine's ntdll exports its version; Windows' does not.
bool RunningOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1];
    UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

// Where a loaded module's file lies ("" when it is not loaded).
std::string FolderOf(HMODULE module) {
    char path[MAX_PATH + 1];
    DWORD length = module ? GetModuleFileNameA(module, path, MAX_PATH) : 0;
    std::string full(path, length);
    size_t slash = full.find_last_of('\\');
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool FromSystemFolder(HMODULE module) {
    return module != nullptr && _stricmp(FolderOf(module).c_str(), SystemFolder().c_str()) == 0;
}

void CheckFromSystemFolder(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    Check(FromSystemFolder(module), std::string(name) + " loaded from the system folder (" +
                                        (module ? FolderOf(module) : "not loaded") + ")");
}

void Fallback(const char* dependency) {
    RestrictDllSearch();
    // The fallback empties the DLL directory: nothing is added to the search, the current
    // directory is taken out.
    char directory[MAX_PATH + 1];
    std::memset(directory, 'x', sizeof directory);
    DWORD length = GetDllDirectoryA(sizeof directory, directory);
    Check(length == 0 && directory[0] == '\0',
          "the DLL directory is empty (\"" + std::string(directory, length) + "\")");

    Check(GetModuleHandleA(dependency) == nullptr,
          std::string(dependency) + " is not loaded before user32");
    HMODULE user32 = LoadSystemLibrary("user32.dll");
    Check(FromSystemFolder(user32), "LoadSystemLibrary(\"user32.dll\") from the system folder");
    CheckFromSystemFolder(dependency);

    HMODULE probe = LoadLibraryA("e2e_cwd_probe.dll");
    if (probe != nullptr && RunningOnWine()) {
        std::printf(
            "KNOWN a DLL in the current directory still loads after SetDllDirectoryA(\"\") "
            "(Windows takes the current directory out of the search)\n");
    } else {
        Check(probe == nullptr, "a DLL in the current directory only stays out");
    }
}

void Companions() {
    Check(GetModuleHandleA("msimg32.dll") == nullptr && GetModuleHandleA("ole32.dll") == nullptr,
          "no companion is loaded before the first user32 call");
    SetLastError(0);
    Check(SystemFindWindowA("e2e_platform_test no such class", nullptr) == nullptr,
          "FindWindowA finds no window of an unknown class");
    CheckFromSystemFolder("user32.dll");
    CheckFromSystemFolder("msimg32.dll");
    CheckFromSystemFolder("ole32.dll");
}

// Each wrapper gives its call's own failure and ERROR_MOD_NOT_FOUND, every time it is asked.
void Refused() {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const std::string round = " (call " + std::to_string(attempt) + ")";
        SetLastError(0);
        Check(SystemMessageBoxA(nullptr, "text", "caption", MB_OK) == 0 &&
                  GetLastError() == ERROR_MOD_NOT_FOUND,
              "MessageBoxA gives 0 and ERROR_MOD_NOT_FOUND" + round);
        SetLastError(0);
        Check(
            SystemFindWindowA("class", nullptr) == nullptr && GetLastError() == ERROR_MOD_NOT_FOUND,
            "FindWindowA gives no window and ERROR_MOD_NOT_FOUND" + round);
        HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
        Check(SystemRegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key) ==
                      ERROR_MOD_NOT_FOUND &&
                  key == reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234)),
              "RegOpenKeyExA gives ERROR_MOD_NOT_FOUND and no key" + round);
        BYTE data[8];
        DWORD size = sizeof data;
        Check(SystemRegQueryValueExA(HKEY_CURRENT_USER, "Dir", nullptr, nullptr, data, &size) ==
                  ERROR_MOD_NOT_FOUND,
              "RegQueryValueExA gives ERROR_MOD_NOT_FOUND" + round);
        char folder[MAX_PATH] = "unchanged";
        SetLastError(0);
        Check(SystemSHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE) == FALSE &&
                  GetLastError() == ERROR_MOD_NOT_FOUND && std::strcmp(folder, "unchanged") == 0,
              "SHGetSpecialFolderPathA gives FALSE and ERROR_MOD_NOT_FOUND" + round);
    }
    Check(GetModuleHandleA("msimg32.dll") == nullptr && GetModuleHandleA("ole32.dll") == nullptr,
          "no companion loads without user32");
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fallback" && argc > 2) {
        Fallback(argv[2]);
    } else if (mode == "companions") {
        Companions();
    } else if (mode == "refused") {
        Refused();
    } else {
        std::fprintf(stderr,
                     "usage: e2e_platform_test fallback DEPENDENCY | companions | refused\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
