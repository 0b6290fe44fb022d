// The calls the updater makes into user32, advapi32 and shell32. Those libraries are not in
// the exe's import table: each is loaded on its first use, from the system folder only (see
// dll_search.h). The updater still writes the platform's own names; win32.h maps them here.
#pragma once

#include <windows.h>
#include <shlobj.h>

// Each behaves as the platform's call of the same name. When its library or function cannot be
// had, it fails as that call fails (0, null, FALSE, or ERROR_MOD_NOT_FOUND for the registry),
// and the updater goes on as after any failed call.
int WINAPI SystemMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HWND WINAPI SystemFindWindowA(LPCSTR className, LPCSTR windowName);
LSTATUS WINAPI SystemRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                   PHKEY result);
LSTATUS WINAPI SystemRegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataSize);
BOOL WINAPI SystemSHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

#define MessageBoxA SystemMessageBoxA
#define FindWindowA SystemFindWindowA
#define RegOpenKeyExA SystemRegOpenKeyExA
#define RegQueryValueExA SystemRegQueryValueExA
#define SHGetSpecialFolderPathA SystemSHGetSpecialFolderPathA
