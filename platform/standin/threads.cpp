// Threads and synchronisation. The updater's other threads are real host threads, but only one
// thread of the updater runs at any moment, and the clock decides whose turn it is: a thread
// runs from the clock reading its turn comes at until it lets time pass (a read that costs
// time) or ends; the main thread runs until it waits. So every run of a test takes the same
// course, however the host schedules its threads.
#include "platform/standin/threads.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/standin/control.h"
#include "platform/standin/faults.h"
#include "platform/standin/handles.h"
#include "platform/standin/reset.h"

namespace {

using namespace standin::internal;

const int kMainThread = 0;

struct Thread {
    std::thread host;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    DWORD turnAt;  // the clock reading from which it may run again
    bool finished;
};

// Never destroyed: a thread left waiting by a test that failed keeps waiting on them until the
// process ends.
std::mutex& Lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::condition_variable& Turn() {
    static std::condition_variable* turn = new std::condition_variable;
    return *turn;
}

// Never destroyed either, so that what it holds stays reachable to the end (a test may end
// with its threads unforgotten).
std::map<int, Thread*>& threads = *new std::map<int, Thread*>;
int running = kMainThread;  // whose turn it is
int nextThread = 1;         // never reused, not even after Reset: an old thread may still wait
thread_local int self = kMainThread;
DWORD readDelay = 0;
std::map<long, DWORD> stalls;  // ReadFile number (1-based since the script) to its cost
long readsCounted = 0;

// The main thread hands the turn to `id` and waits until it comes back.
void RunThread(int id) {
    std::unique_lock<std::mutex> hold(Lock());
    running = id;
    Turn().notify_all();
    Turn().wait(hold, [] { return running == kMainThread; });
}

// Another thread hands the turn back to the main thread and waits for its own next turn.
void YieldTurn() {
    std::unique_lock<std::mutex> hold(Lock());
    running = kMainThread;
    Turn().notify_all();
    int me = self;
    Turn().wait(hold, [me] { return running == me; });
}

void ThreadBody(int id, Thread* thread) {
    self = id;
    {
        std::unique_lock<std::mutex> hold(Lock());
        Turn().wait(hold, [id] { return running == id; });
    }
    thread->start(thread->parameter);
    std::unique_lock<std::mutex> hold(Lock());
    thread->finished = true;
    running = kMainThread;
    Turn().notify_all();
}

// The thread whose turn comes first, by its clock reading, then by its age; null when all
// have ended.
std::pair<int, Thread*> NextThread() {
    std::pair<int, Thread*> next = {0, nullptr};
    for (const auto& [id, thread] : threads) {
        if (!thread->finished && (next.second == nullptr || thread->turnAt < next.second->turnAt)) {
            next = {id, thread};
        }
    }
    return next;
}

// The main thread waits until `done` holds or the clock reaches `deadline` (never with
// INFINITE). Meanwhile each thread runs when its turn comes, before the player's input due at
// the same reading, and both before the deadline. True when `done` held.
template <typename Done>
bool WaitOnMainThread(DWORD deadline, Done done) {
    for (;;) {
        if (done()) {
            return true;
        }
        auto [id, thread] = NextThread();
        DWORD input = NextInputTime();
        if (thread != nullptr && thread->turnAt <= input && thread->turnAt <= deadline) {
            AdvanceClockTo(thread->turnAt);
            RunThread(id);
            if (thread->finished) {
                thread->host.join();  // its host thread is done: let its stack go at once
            }
            continue;
        }
        if (input != INFINITE && input <= deadline) {
            AdvanceClockTo(input);
            DeliverInputDue(input);
            continue;
        }
        if (deadline == INFINITE) {
            return false;  // nothing left that could ever make `done` hold
        }
        AdvanceClockTo(deadline);
        return false;
    }
}

DWORD DeadlineAfter(DWORD milliseconds) {
    return milliseconds == INFINITE ? INFINITE : Now() + milliseconds;
}

// The thread behind a handle of the updater's, or null.
Thread* ThreadOfHandle(HANDLE handle) {
    int id = 0;
    if (!LookupHandle(handle, HandleKind::Thread, &id)) {
        return nullptr;
    }
    auto found = threads.find(id);
    return found != threads.end() ? found->second : nullptr;
}

}  // namespace

// Starts suspended in effect: the new thread's first turn comes when the main thread next waits.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD id) {
    LogFlags(flags);
    STANDIN_FAILABLE(static_cast<HANDLE>(nullptr), ERROR_NOT_ENOUGH_MEMORY);
    if (start == nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int number = nextThread++;
    Thread* thread = new Thread{std::thread(), start, parameter, Now(), false};
    threads[number] = thread;
    thread->host = std::thread(ThreadBody, number, thread);
    if (id != nullptr) {
        *id = static_cast<DWORD>(number);
    }
    return AddHandle(HandleKind::Thread, number);
}

// Only the main thread waits, and only on a thread.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    LogFlags(milliseconds);
    STANDIN_FAILABLE(WAIT_FAILED, ERROR_INVALID_HANDLE);
    Thread* thread = ThreadOfHandle(handle);
    if (thread == nullptr || !OnMainThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitOnMainThread(DeadlineAfter(milliseconds), [thread] { return thread->finished; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

// One handle, any input: the thread's end first, then a message waiting.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD) {
    LogFlags(milliseconds);
    STANDIN_FAILABLE(WAIT_FAILED, ERROR_INVALID_HANDLE);
    Thread* thread = count == 1 && handles != nullptr ? ThreadOfHandle(handles[0]) : nullptr;
    if (thread == nullptr || waitAll || !OnMainThread()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    WaitOnMainThread(DeadlineAfter(milliseconds),
                     [thread] { return thread->finished || MessageWaiting(); });
    if (thread->finished) {
        return WAIT_OBJECT_0;
    }
    return MessageWaiting() ? WAIT_OBJECT_0 + 1 : WAIT_TIMEOUT;
}

// Not platform calls in their own right (the compiler makes them instructions): not logged,
// never failing.
LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

namespace standin::internal {

bool OnMainThread() { return self == kMainThread; }

void PassTime(DWORD milliseconds) {
    if (milliseconds == 0) {
        return;
    }
    if (OnMainThread()) {
        WaitOnMainThread(Now() + milliseconds, [] { return false; });
        return;
    }
    threads[self]->turnAt = Now() + milliseconds;
    YieldTurn();
}

void SpendReadTime() {
    ++readsCounted;
    auto stall = stalls.find(readsCounted);
    PassTime(stall != stalls.end() ? stall->second : readDelay);
}

// A thread that has ended is joined; one still waiting for its turn (its test failed before
// the updater waited for it) is left waiting.
void ResetThreads() {
    for (auto& [id, thread] : threads) {
        if (thread->finished) {
            delete thread;  // joined when it ended
        } else {
            thread->host.detach();
        }
    }
    threads.clear();
    running = kMainThread;
    readDelay = 0;
    stalls.clear();
    readsCounted = 0;
}

}  // namespace standin::internal

namespace standin {

void SetReadDelay(DWORD milliseconds) { readDelay = milliseconds; }

void StallRead(int nth, DWORD milliseconds) { stalls[readsCounted + nth] = milliseconds; }

int ThreadsRunning() {
    int count = 0;
    for (const auto& entry : threads) {
        count += entry.second->finished ? 0 : 1;
    }
    return count;
}

}  // namespace standin
