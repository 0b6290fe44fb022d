// Threads and unnamed events, on the host's own threads. The rest of the stand-in is
// single-threaded, and the updater makes every other platform call from its first thread, so
// only SetEvent and WaitForSingleObject may be called from a second thread. Those two are kept
// out of the call log and never fail: their order between threads depends on the scheduler,
// and a fault sweep numbers the calls of a run, which must come out the same every time.
// CreateThread and CreateEventA are logged and can be failed like any call.
#include "platform/standin/threads.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/standin/faults.h"
#include "platform/standin/handles.h"
#include "platform/standin/reset.h"

namespace {

// An event, or a thread, which is signalled for good once it has returned.
struct Waitable {
    bool manualReset = true;
    bool signalled = false;
    std::thread thread;
};

// Guards every Waitable and the table; the handle table itself is the first thread's.
std::mutex guard;
std::condition_variable changed;
std::map<int, std::shared_ptr<Waitable>> waitables;
std::map<void*, int> byHandle;  // the handle values, for the calls from a second thread
int nextWaitable = 1;

HANDLE AddWaitable(const std::shared_ptr<Waitable>& waitable) {
    std::lock_guard<std::mutex> lock(guard);
    int id = nextWaitable++;
    waitables[id] = waitable;
    HANDLE handle = standin::internal::AddHandle(standin::internal::HandleKind::Waitable, id);
    byHandle[handle] = id;
    return handle;
}

std::shared_ptr<Waitable> Find(HANDLE handle) {
    auto found = byHandle.find(handle);
    return found == byHandle.end() ? nullptr : waitables[found->second];
}

// A thread's handle may be closed while it runs; it is then left to finish on its own.
void Release(Waitable& waitable) {
    if (waitable.thread.joinable()) {
        if (waitable.signalled) {
            waitable.thread.join();
        } else {
            waitable.thread.detach();
        }
    }
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
    STANDIN_FAILABLE(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    if (flags != 0) {  // suspended starts are not modelled
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto waitable = std::make_shared<Waitable>();
    HANDLE handle = AddWaitable(waitable);
    std::lock_guard<std::mutex> lock(guard);
    waitable->thread = std::thread([waitable, start, parameter] {
        start(parameter);
        std::lock_guard<std::mutex> done(guard);
        waitable->signalled = true;
        changed.notify_all();
    });
    if (threadId != nullptr) {
        *threadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
    }
    return handle;
}

// Unnamed events only: a named one would belong in the namespace of named objects.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    STANDIN_FAILABLE(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    if (name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto waitable = std::make_shared<Waitable>();
    waitable->manualReset = manualReset != FALSE;
    waitable->signalled = initialState != FALSE;
    return AddWaitable(waitable);
}

BOOL SetEvent(HANDLE event) {
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<Waitable> waitable = Find(event);
    if (waitable == nullptr || waitable->thread.joinable()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    waitable->signalled = true;
    changed.notify_all();
    return TRUE;
}

// Waits without end (timed waits are not modelled); an auto-reset event lets one waiter
// through per signal.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(guard);
    std::shared_ptr<Waitable> waitable = Find(handle);
    if (waitable == nullptr || milliseconds != INFINITE) {
        SetLastError(waitable == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    changed.wait(lock, [&] { return waitable->signalled; });
    if (!waitable->manualReset) {
        waitable->signalled = false;
    }
    return WAIT_OBJECT_0;
}

namespace standin::internal {

void CloseWaitable(int object) {
    std::lock_guard<std::mutex> lock(guard);
    auto found = waitables.find(object);
    if (found == waitables.end()) {
        return;
    }
    for (auto at = byHandle.begin(); at != byHandle.end(); ++at) {
        if (at->second == object) {
            byHandle.erase(at);
            break;
        }
    }
    Release(*found->second);
    waitables.erase(found);
}

// Threads a test left running are let go; their handles are forgotten with the rest.
void ResetThreads() {
    std::lock_guard<std::mutex> lock(guard);
    for (auto& entry : waitables) {
        Release(*entry.second);
    }
    waitables.clear();
    byHandle.clear();
    nextWaitable = 1;
}

}  // namespace standin::internal
