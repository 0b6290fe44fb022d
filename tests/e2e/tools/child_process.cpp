/*
 * Builds a command line from the program and its quoted arguments, starts it with CreateProcessA,
 * keeps only the process handle, and waits with a timeout that kills the child once it passes.
 * Holder pairs such a child with two named manual-reset events whose names carry this process's id
 * and reach the holder as --ready and --stop. Start waits for ready or for the holder's exit,
 * whichever comes first. Stop signals stop and waits, runs from the destructor too, and clears its
 * handles so that calling it again does nothing.
 */
#include "child_process.h"

namespace e2e {

namespace {

// Quotes one argument the way the C runtime splits it again (backslashes only matter
// in front of a quote).
std::string Quote(const std::string& arg) {
    // An argument with no space, tab or quote passes as is; an empty one becomes "" so it survives
    // as an argument.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
        // "a\\\"b".
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

bool StartChild(const std::string& exe, const std::vector<std::string>& args,
                const std::string& cwd, ChildProcess* child) {
    std::string commandLine = "\"" + exe + "\"";
    for (const std::string& arg : args)
        commandLine += " " + Quote(arg);
    // CreateProcessA takes the command line as a non-const buffer, hence this writable, terminated
    // copy.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // An empty cwd leaves the child in the driver's current directory; no handles are inherited.
    if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info))
        return false;
    // Only the process handle is needed; closing the thread handle does not affect the child.
    CloseHandle(info.hThread);
    child->handle = info.hProcess;
    child->pid = info.dwProcessId;
    return true;
}

long WaitChild(ChildProcess* child, DWORD timeoutMs) {
    // A timeout or a failed wait both kill the child and give -1.
    if (WaitForSingleObject(child->handle, timeoutMs) != WAIT_OBJECT_0) {
        KillChild(child);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(child->handle, &code);
    return static_cast<long>(code);
}

void KillChild(ChildProcess* child) {
    // Waits up to 5 s for the end; the handle stays open for the caller to close.
    TerminateProcess(child->handle, 255);
    WaitForSingleObject(child->handle, 5000);
}

Holder::~Holder() { Stop(); }

bool Holder::Start(const std::string& exe, const std::vector<std::string>& roleArgs,
                   std::string* why) {
    // The pid suffix keeps the names of drivers running at once apart; manual reset keeps a signal
    // set until the events are closed.
    std::string suffix = std::to_string(GetCurrentProcessId());
    std::string readyName = "e2e_holder_ready_" + suffix;
    std::string stopName = "e2e_holder_stop_" + suffix;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    stop_ = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    if (!ready_ || !stop_) {
        *why = "cannot create the holder's events";
        return false;
    }
    std::vector<std::string> args = {"--ready", readyName, "--stop", stopName};
    args.insert(args.end(), roleArgs.begin(), roleArgs.end());
    if (!StartChild(exe, args, "", &process_)) {
        *why = "cannot start the holder " + exe;
        return false;
    }
    HANDLE waits[2] = {ready_, process_.handle};
    // When both are signalled the lowest index is returned, so a holder that became ready and then
    // ended still counts as ready.
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, 20000);
    if (w == WAIT_OBJECT_0)
        return true;
    if (w == WAIT_OBJECT_0 + 1) {
        DWORD code = 0;
        GetExitCodeProcess(process_.handle, &code);
        *why = "the holder ended before it was ready, exit code " + std::to_string(code);
    } else {
        *why = "the holder was not ready in time";
    }
    return false;
}

void Holder::Stop() {
    if (process_.handle) {
        // Set before the wait, so the holder lets go rather than being killed at the timeout.
        SetEvent(stop_);
        WaitChild(&process_, 10000);  // kills it if it does not end in time
        CloseHandle(process_.handle);
        // Cleared so that a second Stop, as from the destructor, skips the process.
        process_ = ChildProcess();
    }
    if (ready_)
        CloseHandle(ready_);
    if (stop_)
        CloseHandle(stop_);
    // Nulled so that repeated calls do not close the events twice.
    ready_ = stop_ = nullptr;
}

}  // namespace e2e
