// e2e_planted.dll: the DLL someone may leave beside Updater.exe in a download folder. Copied
// there under the name of a DLL the updater's process loads; if it is ever loaded, it leaves
// the marker file "<its own path>.loaded" before anything else can happen. It exports nothing,
// so a process that really needed it may fail to start: the marker is the evidence either way.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char marker[MAX_PATH + 16];
        DWORD length = GetModuleFileNameA(module, marker, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyA(marker + length, ".loaded");
            HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
    }
    return TRUE;
}
