/*
 * Finds a visible top-level window of a given process by walking every top-level window and
 * matching its owning process and exact class name. It then reads a message box: its caption, the
 * text of control 0xFFFF, which of OK, CANCEL, YES and NO are visible, and whether a shown icon
 * control holds an icon. FallbackAnswer works on the buttons string ReadBox builds. Answers are
 * posted as clicks, and WaitBoxGone polls until the box is destroyed or hidden.
 */
#include "box_window.h"

#include <cstring>

namespace e2e {

namespace {

// Fixed by the dialog template every message box is made from.
const int kTextControlId = 0xFFFF;

struct FindState {
    DWORD pid;
    const char* className;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first match, so the first visible window of the process
// with that exact, case-sensitive class name wins.
BOOL CALLBACK FindWindowOf(HWND hwnd, LPARAM param) {
    FindState* state = reinterpret_cast<FindState*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != state->pid || !IsWindowVisible(hwnd))
        return TRUE;
    char cls[64] = {0};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, state->className) != 0)
        return TRUE;
    state->found = hwnd;
    return FALSE;
}

std::string DialogItemText(HWND dialog, int id) {
    char buffer[4096];
    // GetDlgItemTextA returns the count copied, 0 when the control is missing, so a box without
    // that control reads as empty text.
    UINT n = GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return std::string(buffer, n);
}

// An icon counts only when it is shown: Wine keeps a hidden icon control in every box.
BOOL CALLBACK FindShownIcon(HWND child, LPARAM param) {
    char cls[32] = {0};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0 || !IsWindowVisible(child))
        return TRUE;
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    DWORD_PTR icon = 0;
    // The timeout keeps a hung box from stalling the driver; an answer of 0 means the control
    // holds no icon.
    if (SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon) && icon) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

int ButtonId(Answer answer) {
    switch (answer) {
        case Answer::Ok:
            return IDOK;
        case Answer::Yes:
            return IDYES;
        case Answer::No:
            return IDNO;
    }
    // Reached only by a value outside the listed enumerators, which is then treated as OK.
    return IDOK;
}

bool ShowsButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
}

}  // namespace

std::string WindowText(HWND hwnd) {
    char buffer[4096];
    int n = GetWindowTextA(hwnd, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

HWND FindVisibleWindow(DWORD pid, const char* className) {
    FindState state = {pid, className, nullptr};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

HWND FindBox(DWORD pid) { return FindVisibleWindow(pid, "#32770"); }

BoxContent ReadBox(HWND box) {
    BoxContent content;
    content.caption = WindowText(box);
    content.text = DialogItemText(box, kTextControlId);
    static const struct {
        int id;
        const char* name;
    } kButtons[] = {{IDOK, "OK"}, {IDCANCEL, "CANCEL"}, {IDYES, "YES"}, {IDNO, "NO"}};
    for (const auto& b : kButtons) {
        if (!ShowsButton(box, b.id))
            continue;
        if (!content.buttons.empty())
            content.buttons += ",";
        content.buttons += b.name;
    }
    // The callback only ever sets the flag to true, so it stays false when no shown icon is found.
    EnumChildWindows(box, FindShownIcon, reinterpret_cast<LPARAM>(&content.icon));
    return content;
}

bool PressButton(HWND box, Answer answer) {
    int id = ButtonId(answer);
    HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button))
        return false;
    // Posted, not sent: true only means the click was queued, not handled.
    return PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button)) != 0;
}

Answer FallbackAnswer(const BoxContent& content) {
    // Any box listing OK is answered Ok; every other box, such as "YES,NO", gets No.
    return content.buttons.find("OK") != std::string::npos ? Answer::Ok : Answer::No;
}

bool WaitBoxGone(HWND box, DWORD timeoutMs) {
    // Polls every 10 ms, so a box that goes within the wait is reported up to about 10 ms late.
    ULONGLONG end = GetTickCount64() + timeoutMs;
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(10);
    }
    return true;
}

}  // namespace e2e
