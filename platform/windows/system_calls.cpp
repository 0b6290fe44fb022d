#include "platform/windows/system_calls.h"

#include "platform/windows/dll_search.h"

namespace {

struct SystemLibrary {
    const char* name;
    // Loaded from the system folder together with the library (null-terminated): the DLLs that
    // its message boxes pull in later through delayed imports. Wine resolves those without the
    // process's restriction, so one already loaded from the system folder is what it finds.
    const char* const* companions;
    HMODULE module;
    bool tried;  // one attempt per process: a library that failed to load stays missing
};

constexpr const char* kUser32Companions[] = {"msimg32.dll", "ole32.dll", nullptr};
constexpr const char* kNoCompanions[] = {nullptr};

// The loading loop stops at the terminator: a list without one would run on into whatever
// lies after it.
template <size_t Count>
constexpr bool EndsWithTerminator(const char* const (&list)[Count]) {
    return list[Count - 1] == nullptr;
}
static_assert(EndsWithTerminator(kUser32Companions) && EndsWithTerminator(kNoCompanions),
              "a companion list without its terminator");

SystemLibrary User32 = {"user32.dll", kUser32Companions, nullptr, false};
SystemLibrary Advapi32 = {"advapi32.dll", kNoCompanions, nullptr, false};
SystemLibrary Shell32 = {"shell32.dll", kNoCompanions, nullptr, false};

// The function `name` of `library`, loading the library on first use; null with the last
// error set when either cannot be had.
template <typename Function>
Function Resolve(SystemLibrary& library, const char* name) {
    if (!library.tried) {
        library.tried = true;
        library.module = LoadSystemLibrary(library.name);
        // Companions are never freed: they live as long as the process.
        for (const char* const* companion = library.companions;
             library.module != nullptr && *companion != nullptr; ++companion) {
            LoadSystemLibrary(*companion);
        }
    }
    if (library.module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    FARPROC found = GetProcAddress(library.module, name);
    if (found == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    return FunctionAt<Function>(found);
}

// Calls through `call`, resolving it on first use; `failure` when it cannot be had.
template <typename Function, typename Result, typename... Arguments>
Result CallOrFail(Function& call, SystemLibrary& library, const char* name, Result failure,
                  Arguments... arguments) {
    if (call == nullptr) {
        call = Resolve<Function>(library, name);
    }
    return call != nullptr ? call(arguments...) : failure;
}

int(WINAPI* MessageBoxACall)(HWND, LPCSTR, LPCSTR, UINT) = nullptr;
HWND(WINAPI* FindWindowACall)(LPCSTR, LPCSTR) = nullptr;
LSTATUS(WINAPI* RegOpenKeyExACall)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) = nullptr;
LSTATUS(WINAPI* RegQueryValueExACall)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) = nullptr;
BOOL(WINAPI* SHGetSpecialFolderPathACall)(HWND, LPSTR, int, BOOL) = nullptr;

}  // namespace

int WINAPI SystemMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return CallOrFail(MessageBoxACall, User32, "MessageBoxA", 0, owner, text, caption, type);
}

HWND WINAPI SystemFindWindowA(LPCSTR className, LPCSTR windowName) {
    return CallOrFail(FindWindowACall, User32, "FindWindowA", HWND(nullptr), className, windowName);
}

LSTATUS WINAPI SystemRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                   PHKEY result) {
    return CallOrFail(RegOpenKeyExACall, Advapi32, "RegOpenKeyExA",
                      static_cast<LSTATUS>(ERROR_MOD_NOT_FOUND), key, subKey, options, access,
                      result);
}

LSTATUS WINAPI SystemRegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataSize) {
    return CallOrFail(RegQueryValueExACall, Advapi32, "RegQueryValueExA",
                      static_cast<LSTATUS>(ERROR_MOD_NOT_FOUND), key, valueName, reserved, type,
                      data, dataSize);
}

BOOL WINAPI SystemSHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
    return CallOrFail(SHGetSpecialFolderPathACall, Shell32, "SHGetSpecialFolderPathA", BOOL(FALSE),
                      owner, path, csidl, create);
}
