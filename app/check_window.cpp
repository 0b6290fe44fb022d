#include "app/check_window.h"

#include <cstddef>
#include <cstring>

#include "app/message_box.h"
#include "app/messages.h"
#include "app/package_check.h"

namespace {

const char kWindowClass[] = "TavrinUpdaterCheck";
const int kCancelId = IDCANCEL;
const UINT kDefaultDpi = 96;
const DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The layout at 96 DPI, in pixels; scaled to the window's DPI.
const int kMargin = 12;
const int kGap = 10;
const int kMinClientWidth = 360;
const int kBarHeight = 16;
const int kButtonMinWidth = 80;
const int kButtonPadding = 16;  // on each side of the button's text
const int kButtonHeight = 26;

struct CheckWindow {
    HWND frame;
    HWND text;
    HWND bar;
    HWND button;
    HFONT font;
    UINT dpi;
    LONG shown;
    bool cancelRequested;
    char caption[64];
};

CheckWindow Window;

int Scaled(int pixels, UINT dpi) { return static_cast<int>(pixels * static_cast<int>(dpi) / 96); }

// The DPI the system's metrics are given in: the primary monitor's when the process started.
UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return kDefaultDpi;
    }
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The window's own DPI where the system tells it per window (Windows 10 1607 and later), else
// the system's.
UINT WindowDpi(HWND window) {
    UINT dpi = GetDpiForWindow(window);
    return dpi != 0 ? dpi : SystemDpi();
}

// The font message boxes use, at `dpi`; null when the system gives none (the controls then
// keep their own).
HFONT MakeMessageFont(UINT dpi) {
    NONCLIENTMETRICSA metrics;
    memset(&metrics, 0, sizeof metrics);
    // The size every version of Windows accepts: up to the message font.
    metrics.cbSize = static_cast<UINT>(offsetof(NONCLIENTMETRICSA, lfMessageFont) +
                                       sizeof metrics.lfMessageFont);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        return nullptr;
    }
    LOGFONTA font = metrics.lfMessageFont;
    font.lfHeight =
        static_cast<LONG>(font.lfHeight * static_cast<LONG>(dpi) / static_cast<LONG>(SystemDpi()));
    return CreateFontIndirectA(&font);
}

// The width and height of `text` in the window's font.
SIZE TextSize(HWND window, HFONT font, const char* text) {
    SIZE size = {0, 0};
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        return size;
    }
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    if (!GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size)) {
        size.cx = 0;
        size.cy = 0;
    }
    if (old != nullptr) {
        SelectObject(dc, old);
    }
    ReleaseDC(window, dc);
    return size;
}

void Place(HWND control, int x, int y, int width, int height) {
    SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the controls out for the window's DPI and font, and sizes the frame around them. The
// line and the button are measured, so a large font or DPI never cuts them off. The frame
// goes to `at` (its new top left) when given, else to the middle of the work area.
void Layout(CheckWindow& w, const POINT* at) {
    const UINT dpi = w.dpi;
    SIZE line = TextSize(w.text, w.font, MSG_CHECKING_PACKAGE);
    SIZE label = TextSize(w.button, w.font, CAP_CANCEL_BUTTON);
    int margin = Scaled(kMargin, dpi);
    int gap = Scaled(kGap, dpi);
    int buttonWidth = label.cx + 2 * Scaled(kButtonPadding, dpi);
    if (buttonWidth < Scaled(kButtonMinWidth, dpi)) {
        buttonWidth = Scaled(kButtonMinWidth, dpi);
    }
    int buttonHeight = Scaled(kButtonHeight, dpi);
    if (buttonHeight < label.cy + Scaled(8, dpi)) {
        buttonHeight = label.cy + Scaled(8, dpi);
    }
    int inner = line.cx + 2;  // the static control's own edge
    if (inner < Scaled(kMinClientWidth, dpi) - 2 * margin) {
        inner = Scaled(kMinClientWidth, dpi) - 2 * margin;
    }
    int lineHeight = line.cy > 0 ? line.cy : Scaled(16, dpi);
    int barTop = margin + lineHeight + gap;
    int barHeight = Scaled(kBarHeight, dpi);
    int buttonTop = barTop + barHeight + gap + Scaled(4, dpi);
    Place(w.text, margin, margin, inner, lineHeight);
    Place(w.bar, margin, barTop, inner, barHeight);
    Place(w.button, margin + inner - buttonWidth, buttonTop, buttonWidth, buttonHeight);

    RECT frame = {0, 0, inner + 2 * margin, buttonTop + buttonHeight + margin};
    if (!AdjustWindowRectExForDpi(&frame, kFrameStyle, FALSE, 0, dpi)) {
        AdjustWindowRectEx(&frame, kFrameStyle, FALSE, 0);
    }
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    POINT place = {0, 0};
    RECT work;
    if (at != nullptr) {
        place = *at;
    } else if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        place.x = work.left + (work.right - work.left - width) / 2;
        place.y = work.top + (work.bottom - work.top - height) / 2;
    }
    SetWindowPos(w.frame, nullptr, place.x, place.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyFont(CheckWindow& w) {
    HWND controls[] = {w.text, w.button};
    for (HWND control : controls) {
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    }
}

// A new DPI (the window moved to another monitor, or the scaling changed): a font and a layout
// for it, at the place the system suggests.
void ChangeDpi(CheckWindow& w, UINT dpi, const RECT* suggested) {
    HFONT font = MakeMessageFont(dpi);
    if (font != nullptr) {
        HFONT old = w.font;
        w.font = font;
        ApplyFont(w);
        if (old != nullptr) {
            DeleteObject(old);
        }
    }
    w.dpi = dpi;
    POINT at = {suggested->left, suggested->top};
    Layout(w, &at);
}

LRESULT CALLBACK CheckWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kCancelId) {
                Window.cancelRequested = true;
                return 0;
            }
            break;
        case WM_CLOSE:  // the close box and Alt+F4: a cancel, never a plain destroy
            Window.cancelRequested = true;
            return 0;
        case WM_DPICHANGED:
            if (window == Window.frame && lParam != 0) {
                ChangeDpi(Window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterCheckClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = CheckWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kWindowClass;
    // Registered once per process; a second window finds it there.
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND MakeControl(const char* windowClass, const char* text, DWORD style, int id,
                 HINSTANCE instance) {
    return CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           Window.frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           instance, nullptr);
}

bool MakeWindow(LONG progress) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!PrepareCheckWindow() ||
        !FormatText(Window.caption, sizeof Window.caption, CAP_UPDATE, kGameTitle)) {
        return false;
    }
    Window.frame = CreateWindowExA(0, kWindowClass, Window.caption, kFrameStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
    if (Window.frame == nullptr) {
        return false;
    }
    Window.text = MakeControl("STATIC", MSG_CHECKING_PACKAGE, SS_LEFT | SS_NOPREFIX, -1, instance);
    Window.bar = MakeControl(PROGRESS_CLASSA, "", 0, 0, instance);
    Window.button = MakeControl("BUTTON", CAP_CANCEL_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP,
                                kCancelId, instance);
    if (Window.text == nullptr || Window.bar == nullptr || Window.button == nullptr) {
        return false;
    }
    Window.dpi = WindowDpi(Window.frame);
    Window.font = MakeMessageFont(Window.dpi);
    ApplyFont(Window);
    SendMessageA(Window.bar, PBM_SETRANGE32, 0, kCheckProgressRange);
    ShowCheckProgress(progress);
    Layout(Window, nullptr);
    ShowWindow(Window.frame, SW_SHOW);
    UpdateWindow(Window.frame);
    return true;
}

}  // namespace

bool PrepareCheckWindow() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);  // a failure shows as the bar's failure
    SystemDpi();  // the first look at the screen connects to the display, which takes a while
    return RegisterCheckClass(GetModuleHandleA(nullptr));
}

bool OpenCheckWindow(LONG progress) {
    CloseCheckWindow();
    Window.shown = -1;
    if (!MakeWindow(progress)) {
        CloseCheckWindow();
        return false;
    }
    return true;
}

void ShowCheckProgress(LONG progress) {
    if (Window.bar != nullptr && progress != Window.shown) {
        SendMessageA(Window.bar, PBM_SETPOS, static_cast<WPARAM>(progress), 0);
        Window.shown = progress;
    }
}

bool HandleCheckWindowMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Esc cancels whichever control has the focus.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            Window.cancelRequested = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return Window.cancelRequested;
}

void CloseCheckWindow() {
    // The children go with the frame.
    if (Window.frame != nullptr) {
        DestroyWindow(Window.frame);
    }
    if (Window.font != nullptr) {
        DeleteObject(Window.font);
    }
    memset(&Window, 0, sizeof Window);
}
