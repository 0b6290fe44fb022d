// bench_box: the least a GUI program does to show one message box; the floor for the time
// from process start to the updater's first box. Built a second time as bench_box_queries,
// which first makes the calls the updater must make before its first box and bench_box does
// not: the game's registry key and value, and both special folders (advapi32, shell32).
#include <windows.h>
#ifdef BENCH_BOX_QUERIES
#include <shlobj.h>
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#ifdef BENCH_BOX_QUERIES
    HKEY key = nullptr;
    char value[261];
    DWORD size = sizeof value;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\MORVALE\\velmira", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
        RegQueryValueExA(key, "Dir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
    }
    char folder[MAX_PATH];
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE);
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, FALSE);
#endif
    MessageBoxA(nullptr, "bench", "bench", MB_YESNO | MB_ICONINFORMATION);
    return 0;
}
