/*
 * Hands each new thread a heap-allocated copy of its start function and parameter. AlignedStart
 * copies the pair out, frees it and calls the function. Until CreateThread succeeds the pair
 * belongs to AlignedCreateThread; after that the new thread frees it.
 */
#include "platform/windows/thread_start.h"

namespace {

struct ThreadStart {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

// The attribute makes this frame realign the stack, so everything it calls finds it aligned.
__attribute__((force_align_arg_pointer)) DWORD WINAPI AlignedStart(LPVOID given) {
    // The pair is copied before HeapFree, so the call never reads freed memory.
    ThreadStart thread = *static_cast<ThreadStart*>(given);
    HeapFree(GetProcessHeap(), 0, given);
    return thread.start(thread.parameter);
}

}  // namespace

#undef CreateThread

HANDLE WINAPI AlignedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                  LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                  LPDWORD id) {
    ThreadStart* thread =
        static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
    if (thread == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->start = start;
    thread->parameter = parameter;
    // The #undef above makes this the system's CreateThread, not a call back into this function.
    HANDLE handle = CreateThread(attributes, stackSize, AlignedStart, thread, flags, id);
    if (handle == nullptr) {
        // HeapFree may overwrite the last error, so CreateThread's error is saved here and
        // restored after the free.
        DWORD error = GetLastError();
        HeapFree(GetProcessHeap(), 0, thread);
        SetLastError(error);
    }
    return handle;
}
