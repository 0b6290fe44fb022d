// The process's first instruction: the stack guard is seeded before any protected function
// runs, the DLL search is restricted before the C runtime starts and long before anything
// could load a DLL, then the runtime's own start-up runs WinMain.
//
// Compiled without stack protection (see CMakeLists.txt): this frame outlives the change of
// the guard, so a check here would always fail.
#include "platform/windows/dll_search.h"
#include "platform/windows/stack_guard.h"

extern "C" int WinMainCRTStartup();

extern "C" int UpdaterEntry() {
    SeedStackGuard();
    RestrictDllSearch();
    return WinMainCRTStartup();
}
