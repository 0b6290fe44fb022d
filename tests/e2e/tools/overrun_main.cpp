// e2e_overrun: a stack buffer overrun of the kind the updater's bounded copies exist to
// prevent, made on purpose: the updater's own CopyText is given the capacity of the source
// instead of that of the buffer. Built like Updater.exe (its entry point, its stack guard, its
// compiler and linker options), it must be ended by the guard when the overrunning function
// returns; built without stack protection (e2e_overrun_unguarded), it must not.
//
// Exit codes: kAfterOverrun when the code after the overrun ran; whatever the system gives a
// process ended by the guard, or by the damage, otherwise. Given any argument, it overruns
// nothing and ends with the low 32 bits of the guard as the entry point seeded it, so two
// starts can show that the value is made at run time.
#include <windows.h>

#include <cstdint>

#include "util/bounded_text.h"

extern "C" uintptr_t __stack_chk_guard;

namespace {

const UINT kAfterOverrun = 0x5AFE;

// 24 bytes with the terminator: 8 past the end of the 16-byte buffer below, onto the guard,
// which the compiler puts right above a function's arrays. Without the guard these 8 bytes
// fall in the frame's padding on both machines (objdump of the unguarded build), so the
// program runs on as if nothing had happened, as a real overrun often does.
const char kLongName[] = "0123456789abcdefghijklm";

// noinline: the buffer must be in a frame of its own, one that returns.
__attribute__((noinline)) int CopyIntoShortBuffer(const char* text) {
    char name[16];
    // The fault: sizeof kLongName where sizeof name belongs.
    if (!CopyText(name, sizeof kLongName, text))
        return 0;
    return name[0];
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (commandLine[0] != '\0')
        ExitProcess(static_cast<UINT>(__stack_chk_guard));
    int first = CopyIntoShortBuffer(kLongName);
    // Only reached when nothing noticed the overrun.
    ExitProcess(first == kLongName[0] ? kAfterOverrun : 1);
}
