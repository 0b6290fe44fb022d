/*
 * Finds the updater's check window by its class among the process's visible top-level windows,
 * then writes its caption, line and button label hex-encoded to the transcript. The bar's position
 * is asked across processes twice, once at once and again after the look time, with a 10 ms poll
 * between that stops early if the window goes. After the second look come the optional screenshot
 * and then the posted action, so a picture shows the window before it is acted on. Last, the
 * window's time to vanish after the action is measured.
 */
#include "check_window.h"

#include <commctrl.h>

#include <cstring>

#include "box_window.h"
#include "hex.h"
#include "screenshot.h"
#include "transcript.h"

namespace e2e {

namespace {

const char kCheckClass[] = "TavrinUpdaterCheck";
// Longer than any wait of the window's own loop: a window that misses it is not answering.
const UINT kAnswerTimeoutMs = 1000;
// Past this the window counts as not gone and check_gone_ms is "-".
const DWORD kGoneTimeoutMs = 10000;

struct Child {
    const char* className;
    HWND found;
};

// Case-insensitive; EnumChildWindows walks all descendants and the first of the class wins.
BOOL CALLBACK FindChildOf(HWND hwnd, LPARAM param) {
    Child* child = reinterpret_cast<Child*>(param);
    char cls[64] = {0};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpiA(cls, child->className) != 0)
        return TRUE;
    child->found = hwnd;
    return FALSE;
}

HWND ChildOf(HWND window, const char* className) {
    Child child = {className, nullptr};
    EnumChildWindows(window, FindChildOf, reinterpret_cast<LPARAM>(&child));
    return child.found;
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

long long MillisSince(LARGE_INTEGER start) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Truncated milliseconds: at 10,000,000 ticks a second, 25,000,000 ticks give 2500.
    return (Now().QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
}

// The bar's position, asked across the process: only a window that handles its messages
// answers. Also records how long the answer took.
void LookAtBar(HWND bar, Transcript& t) {
    LARGE_INTEGER asked = Now();
    DWORD_PTR position = 0;
    // Fails for a hung window or after the timeout; then only "-" is written and no answer time.
    if (!SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                             &position)) {
        t.Line("check_pos", "-");
        return;
    }
    t.Line("check_pos", std::to_string(position));
    t.Line("check_answer_ms", std::to_string(MillisSince(asked)));
}

void Act(HWND window, HWND button, CheckAction action, Transcript& t) {
    switch (action) {
        case CheckAction::None:
            return;
        case CheckAction::Cancel:
            t.Line("check_action", "cancel");
            // Posted so the driver does not wait while the updater handles the click.
            PostMessageA(button, BM_CLICK, 0, 0);
            return;
        case CheckAction::Close:
            t.Line("check_action", "close");
            // Takes the same route as a click on the close box.
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case CheckAction::Escape:
            t.Line("check_action", "escape");
            // Esc goes to the button, not to the window itself.
            PostMessageA(button, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
    }
}

}  // namespace

HWND FindCheckWindow(DWORD pid) { return FindVisibleWindow(pid, kCheckClass); }

bool CheckWindowShown(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

void WatchCheckWindow(HWND window, const CheckWatch& watch, long long foundUs, Transcript& t) {
    // Starts the look timer here; foundUs was measured by the caller.
    LARGE_INTEGER found = Now();
    t.Line("check_found_us", std::to_string(foundUs));
    HWND text = ChildOf(window, "Static");
    HWND bar = ChildOf(window, PROGRESS_CLASSA);
    HWND button = ChildOf(window, "Button");
    t.Line("check_caption", EncodeHex(WindowText(window)));
    t.Line("check_text", EncodeHex(text ? WindowText(text) : ""));
    t.Line("check_button", EncodeHex(button ? WindowText(button) : ""));
    // Caption, text and button are already recorded; without both controls there is nothing to
    // look at or press.
    if (!bar || !button) {
        t.Error("the check window lacks its bar or its button");
        return;
    }
    LookAtBar(bar, t);
    while (MillisSince(found) < watch.lookMs && CheckWindowShown(window))
        Sleep(10);
    // A window gone during the look gets no second look, screenshot or action.
    if (!CheckWindowShown(window)) {
        t.Line("check_ended_early", "1");
        return;
    }
    LookAtBar(bar, t);
    if (!watch.shotPath.empty()) {
        if (SaveWindowShot(window, watch.shotPath))
            t.Line("check_shot", EncodeHex(watch.shotPath));
        else
            t.Error("screenshot failed: " + watch.shotPath + " (error " +
                    std::to_string(GetLastError()) + ")");
    }
    // With no action no check_gone_ms line is written.
    if (watch.action == CheckAction::None)
        return;
    LARGE_INTEGER acted = Now();
    Act(window, button, watch.action, t);
    // A 5 ms poll times the window's end more finely than the look loop.
    while (CheckWindowShown(window) && MillisSince(acted) < kGoneTimeoutMs)
        Sleep(5);
    t.Line("check_gone_ms", CheckWindowShown(window) ? "-" : std::to_string(MillisSince(acted)));
}

}  // namespace e2e
