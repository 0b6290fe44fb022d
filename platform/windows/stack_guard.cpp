#include "platform/windows/stack_guard.h"

#include <windows.h>

#include <cstdint>

#ifndef PF_FASTFAIL_AVAILABLE
#define PF_FASTFAIL_AVAILABLE 23
#endif
#ifndef FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
#define FAST_FAIL_STACK_COOKIE_CHECK_FAILURE 2
#endif
#ifndef STATUS_STACK_BUFFER_OVERRUN
#define STATUS_STACK_BUFFER_OVERRUN ((DWORD)0xC0000409L)
#endif

// The names GCC's stack protector refers to. The initial value only stands until the entry
// point seeds it; it is never the value a run checks against.
extern "C" {
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x2B992DDFA232ULL);
[[noreturn]] void __stack_chk_fail();
}

namespace {

// Rotates so that values of few significant bits (ids, tick counts) reach every byte of the
// guard, the high ones of a 64-bit guard included.
uintptr_t Rotate(uintptr_t value, unsigned bits) {
    const unsigned width = sizeof(uintptr_t) * 8;
    bits %= width;
    return bits == 0 ? value : (value << bits) | (value >> (width - bits));
}

uintptr_t Wide(uint64_t value) {
    return static_cast<uintptr_t>(value) ^ static_cast<uintptr_t>(value >> 32);
}

}  // namespace

void SeedStackGuard() {
    // What the platform's own runtime mixes into its cookie: none of it is secret alone, but
    // together, and with the stack address that ASLR moves on every start, it is not
    // guessable from outside the process.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uintptr_t seed = __stack_chk_guard;
    seed ^= Wide((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    seed ^= Rotate(GetCurrentProcessId(), 8);
    seed ^= Rotate(GetCurrentThreadId(), 16);
    seed ^= Rotate(GetTickCount(), 24);
    seed ^= Rotate(Wide(static_cast<uint64_t>(counter.QuadPart)), 32);
    seed ^= reinterpret_cast<uintptr_t>(&counter);
    // The same value as before would mean nothing was mixed in: fall back to anything else.
    if (seed == __stack_chk_guard || seed == 0) {
        seed = ~__stack_chk_guard ^ reinterpret_cast<uintptr_t>(&seed);
    }
    __stack_chk_guard = seed;
}

// A function's guard no longer matches: its stack was overwritten, and its return address may
// be an attacker's. End the process here, without running anything more of it: no unwinding,
// no exit handlers, no box. Where the processor has the fast-fail interrupt, the system ends
// the process and reports it as a stack buffer overrun without running any of the process's
// exception handlers; older systems lack it and would fault on the interrupt.
void __stack_chk_fail() {
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
        __asm__ __volatile__("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
    }
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {
        Sleep(INFINITE);  // TerminateProcess on the own process does not return
    }
}
