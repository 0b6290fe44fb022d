// Named mutexes: one namespace, counted handles, case-sensitive names, another program's
// objects, and the names that are refused.
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// CreateMutexA: "created", "exists" (a handle, ERROR_ALREADY_EXISTS) or "error N".
std::string Create(const std::string& name, HANDLE* handle) {
    // A nonzero value set first means "created" only when the call itself set the error to 0.
    SetLastError(0xDEAD);
    *handle = CreateMutexA(nullptr, FALSE, name.c_str());
    // CreateMutexA fails with a null handle, not INVALID_HANDLE_VALUE.
    if (*handle == nullptr)
        return Outcome(false);
    DWORD error = GetLastError();
    // A handle together with ERROR_ALREADY_EXISTS means an existing mutex was opened, not a new
    // one made.
    return error == 0                      ? "created"
           : error == ERROR_ALREADY_EXISTS ? "exists"
                                           : "error " + Number(error);
}

std::string CreateAndClose(const std::string& name) {
    HANDLE handle = nullptr;
    std::string out = Create(name, &handle);
    // On failure no handle came back, so only a real one is closed.
    if (handle)
        CloseHandle(handle);
    return out;
}

// A name of its own for each scene, so that the rows never meet under Wine.
std::string Name(const Scene& s, const std::string& base) {
    // For scene 12, "Facts_Mutex" becomes "Facts_Mutex_12".
    return base + "_" + Number(static_cast<unsigned long long>(s.number));
}

}  // namespace

std::vector<Fact> MutexFacts() {
    return {
        Row(
            "created, found again, case-sensitive, gone with its last handle",
            [](const Scene& s) {
                HANDLE first = nullptr, second = nullptr, other = nullptr;
                std::string out = Create(Name(s, "Facts_Mutex"), &first);
                out += " " + Create(Name(s, "Facts_Mutex"), &second);
                // Opening the same mutex again is expected to give a second, distinct handle to
                // one object.
                out += second != first ? " (another handle)" : " (the same handle)";
                // A name differing only in case is expected to make a separate mutex: "created".
                out += " " + Create(Name(s, "facts_mutex"), &other);
                // With `first` closed, `second` still keeps the mutex alive, so the next create
                // answers "exists"; once `second` is closed too, the last create answers
                // "created".
                CloseHandle(first);
                CloseHandle(other);
                out += ", " + CreateAndClose(Name(s, "Facts_Mutex"));
                CloseHandle(second);
                return out + ", " + CreateAndClose(Name(s, "Facts_Mutex"));
            },
            "created exists (another handle) created, exists, created"),
        Row(
            "another program's mutex, a backslash trail byte in its name",
            [](const Scene& s) {
                std::string name = Name(s, "d::" + kSoft + ":game.exe");
                // HoldMutex returns 0 when the other program's create was refused, which the
                // answer shows as "not held".
                int held = HoldMutex(name);
                std::string out = CreateAndClose(name);
                Release(held);
                return out + ", " + (held ? "held" : "not held");
            },
            "exists, held"),
        Row(
            "another program's event of the name",
            [](const Scene& s) {
                int held = HoldEvent(Name(s, "taken"));
                // A mutex name already taken by an event is expected to fail with error 6.
                std::string out = CreateAndClose(Name(s, "taken"));
                Release(held);
                return out;
            },
            "error 6"),
        Row(
            "a name with a backslash",
            [](const Scene& s) { return CreateAndClose(Name(s, "d:\\games\\game.exe")); },
            "error 3"),
        {"a name of MAX_PATH characters",
         [](const Scene& s) {
             std::string name = Name(s, "n");
             // Padded to exactly MAX_PATH: for scene 12, "n_12" plus 256 'n' gives 260 characters;
             // the row is written out in full with nullptr and "", which is what Row gives.
             return CreateAndClose(name + std::string(MAX_PATH - name.size(), 'n'));
         },
         "created", nullptr, ""},
        Row(
            "a name of MAX_PATH + 1 characters",
            [](const Scene& s) {
                std::string name = Name(s, "n");
                // One character over, 261 in all, is expected to be refused with error 206.
                return CreateAndClose(name + std::string(MAX_PATH + 1 - name.size(), 'n'));
            },
            "error 206"),
    };
}

}  // namespace facts
