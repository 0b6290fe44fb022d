// bench_box: the least a GUI program does to show one message box; the floor for the time
// from process start to the updater's first box.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "bench", "bench", MB_YESNO | MB_ICONINFORMATION);
    return 0;
}
