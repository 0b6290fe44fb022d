// The process's first instruction: the DLL search is restricted before the C runtime starts
// and long before anything could load a DLL, then the runtime's own start-up runs WinMain.
#include "platform/windows/dll_search.h"

extern "C" int WinMainCRTStartup();

extern "C" int UpdaterEntry() {
    RestrictDllSearch();
    return WinMainCRTStartup();
}
