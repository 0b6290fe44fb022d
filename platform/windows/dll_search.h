// Where the updater's process may load DLLs from: the system folder and nowhere else. The
// updater runs elevated from a download folder, where anybody may have left a DLL of any name.
#pragma once

#include <windows.h>

// Restricts the DLL search of the whole process to the system folder. Called first thing at
// process start, before anything can load a DLL. Where the platform lacks the restriction
// (SetDefaultDllDirectories, looked up at run time), at least the current directory is taken
// out of the search.
void RestrictDllSearch();

// Loads a system library (a bare name such as "user32.dll") from the system folder only, so
// that whatever it loads in turn comes from there too. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);

// A procedure address as the function type it has. Casting through a plain function pointer
// keeps the compiler's check of function casts quiet.
template <typename Function>
Function FunctionAt(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}
