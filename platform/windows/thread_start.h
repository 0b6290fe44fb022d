// Threads of the updater's own. On i686 a new thread's first function gets its stack as the
// system leaves it, 4-byte aligned, while the compiler keeps 16-byte alignment for the SSE and
// AVX code of the hash: the thread's entry realigns the stack first.
#pragma once

#include <windows.h>

// CreateThread, with `start` called on a 16-byte aligned stack. Fails as CreateThread does,
// and also with ERROR_NOT_ENOUGH_MEMORY when the few bytes it hands the thread cannot be had.
HANDLE WINAPI AlignedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                  LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                  LPDWORD id);

#define CreateThread AlignedCreateThread
