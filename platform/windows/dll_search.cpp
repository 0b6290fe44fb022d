#include "platform/windows/dll_search.h"

#include "util/bounded_text.h"

namespace {

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD flags);
typedef BOOL(WINAPI* SetDllDirectoryAFunction)(LPCSTR path);

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The platform-tests build (UPDATER_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES, never the product)
// asks for a name no kernel32 has, to run the fallback of systems without the restriction.
#ifdef UPDATER_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES
const char kSetDefaultDllDirectories[] = "SetDefaultDllDirectories (absent in this test build)";
#else
const char kSetDefaultDllDirectories[] = "SetDefaultDllDirectories";
#endif

// Set once the restriction holds; LoadLibraryExA then takes LOAD_LIBRARY_SEARCH_SYSTEM32.
bool SearchRestricted = false;

// kernel32 is mapped into every process before its first instruction: asking for it loads
// nothing.
template <typename Function>
Function KernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return FunctionAt<Function>(kernel != nullptr ? GetProcAddress(kernel, name) : nullptr);
}

}  // namespace

void RestrictDllSearch() {
    auto setDefault = KernelFunction<SetDefaultDllDirectoriesFunction>(kSetDefaultDllDirectories);
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SearchRestricted = true;
        return;
    }
    // Older systems: an empty DLL directory takes the current directory out of the search.
    auto setDirectory = KernelFunction<SetDllDirectoryAFunction>("SetDllDirectoryA");
    if (setDirectory != nullptr) {
        setDirectory("");
    }
}

HMODULE LoadSystemLibrary(const char* name) {
    if (SearchRestricted) {
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    // Without the restriction: the full path in the system folder, and its dependencies
    // searched from that folder first.
    char path[MAX_PATH + 1];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path || !AppendText(path, sizeof path, "\\") ||
        !AppendText(path, sizeof path, name)) {
        return nullptr;
    }
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
