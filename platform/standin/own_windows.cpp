// The updater's own windows: classes, windows and their controls (a static line, a button, the
// Common Controls progress bar), the main thread's message queue with the player's scripted
// input, and the bits of GDI that size them (fonts, device contexts, text extents, DPI).
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/standin/control.h"
#include "platform/standin/faults.h"
#include "platform/standin/reset.h"
#include "platform/standin/sjis_names.h"
#include "platform/standin/threads.h"

namespace {

using namespace standin::internal;

// Own windows' handles lie apart from the other processes' (windows.cpp).
constexpr uintptr_t kFirstWindow = 0x400000;
// Font handles step by 4 from here and device contexts from the next base, so a window, a font and
// a device context never share a value while fewer than 0x40000 windows exist; the default-font
// value 0x7F0000 used by SelectObject lies below every font handle.
constexpr uintptr_t kFirstGdiObject = 0x800000;
constexpr uintptr_t kFirstDeviceContext = 0xC00000;
// FontHeight falls back to this for a device context that still has its own font (null in
// deviceContexts) or a handle that fonts does not hold.
constexpr int kDefaultFontHeight = 16;  // the font a device context starts with

// A destroyed window keeps its slot and only gets destroyedAt set, so indexes and handles stay
// stable and a handle is never given to a second window before reset.
std::vector<standin::OwnWindow> created;  // window n has the handle kFirstWindow + 16 n
std::map<std::string, WNDPROC> classes;   // by name, case folded
bool progressClassReady = false;
// Filled by Post and emptied front first by PeekMessageA; nothing filters it by window or message
// range.
std::deque<MSG> queue;
// Keyed by due time in milliseconds; a multimap keeps several inputs due at the same time in the
// order ScriptInput added them.
std::multimap<DWORD, std::pair<standin::Input, UINT>> inputs;  // with the new DPI
// Its address travels as the lParam of a queued WM_DPICHANGED, so it has to live beyond
// DeliverInputDue; the next DPI change overwrites it.
RECT suggestedRect;                                            // what the last DPI change suggested
// systemDpi scales the work area, the message font, LOGPIXELSY and AdjustWindowRectEx; windowDpi
// is what GetDpiForWindow reports and what new windows record.
UINT systemDpi = 96;
UINT windowDpi = 96;
std::map<uintptr_t, LONG> fonts;  // font handle to its height
uintptr_t nextGdiObject = kFirstGdiObject;
std::map<uintptr_t, HGDIOBJ> deviceContexts;  // to the font selected into it
uintptr_t nextDeviceContext = kFirstDeviceContext;

// Index 2 gives 0x400020; IndexOf divides back.
HWND HandleOf(size_t index) { return reinterpret_cast<HWND>(kFirstWindow + 16 * index); }

// The index HandleOf made `handle` from; only for a handle WindowOf has taken.
size_t IndexOf(HWND handle) { return (reinterpret_cast<uintptr_t>(handle) - kFirstWindow) / 16; }

// The live window behind a handle, or null with ERROR_INVALID_WINDOW_HANDLE.
standin::OwnWindow* WindowOf(HWND handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    size_t index = (value - kFirstWindow) / 16;
    // The order matters: a value below the base is rejected before the wrapped index is used, and
    // a value such as 0x400024 fails the multiple-of-16 test.
    if (value < kFirstWindow || (value - kFirstWindow) % 16 != 0 || index >= created.size() ||
        created[index].destroyedAt >= 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return &created[index];
}

// The top-level window a window belongs to.
HWND RootOf(HWND handle) {
    standin::OwnWindow* window = WindowOf(handle);
    // A top-level window (parent -1) returns its own handle; an invalid handle is returned
    // unchanged, with ERROR_INVALID_WINDOW_HANDLE set by WindowOf.
    while (window != nullptr && window->parent >= 0) {
        handle = HandleOf(static_cast<size_t>(window->parent));
        window = WindowOf(handle);
    }
    return handle;
}

// The control of `id` in the newest live top-level window, or that window for -1.
HWND Target(int controlId) {
    // Only the newest live top-level window is searched; if it lacks the control the result is
    // null, and older top-level windows are not looked at.
    for (size_t i = created.size(); i-- > 0;) {
        const standin::OwnWindow& top = created[i];
        if (top.parent >= 0 || top.destroyedAt >= 0) {
            continue;
        }
        if (controlId < 0) {
            return HandleOf(i);
        }
        for (size_t c = 0; c < created.size(); ++c) {
            if (created[c].parent == static_cast<int>(i) && created[c].controlId == controlId &&
                created[c].destroyedAt < 0) {
                return HandleOf(c);
            }
        }
        return nullptr;
    }
    return nullptr;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null target drops the message, so scripted input with no live window is lost; the MSG gets
    // the time from Now() and a zero point.
    if (window != nullptr) {
        queue.push_back(MSG{window, message, wParam, lParam, Now(), {0, 0}});
    }
}

// What a built-in control does with a message the updater sends it.
LRESULT ControlMessage(standin::OwnWindow& control, HWND handle, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    // Every built-in control stores its font this way, before the class check, whether it is a
    // static, a button or a progress bar.
    if (message == WM_SETFONT) {
        control.font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    if (!SjisEqualNoCase(control.className, PROGRESS_CLASSA)) {
        return DefWindowProcA(handle, message, wParam, lParam);
    }
    LONG old = control.position;
    switch (message) {
        // The current position is not clamped to a new range; only the next PBM_SETPOS is.
        case PBM_SETRANGE32:
            control.rangeLow = static_cast<LONG>(wParam);
            control.rangeHigh = static_cast<LONG>(lParam);
            return 0;
        case PBM_SETPOS: {
            LONG position = static_cast<LONG>(wParam);
            // With the default range 0 to 100, PBM_SETPOS 150 stores 100, appends (Now(), 100) to
            // positions and returns the position held before.
            control.position = position < control.rangeLow    ? control.rangeLow
                               : position > control.rangeHigh ? control.rangeHigh
                                                              : position;
            control.positions.push_back({Now(), control.position});
            return old;
        }
        case PBM_GETPOS:
            return old;
        default:
            return DefWindowProcA(handle, message, wParam, lParam);
    }
}

LRESULT Deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    standin::OwnWindow* window = WindowOf(handle);
    if (window == nullptr) {
        return 0;
    }
    // A class registered by the updater wins; windows of the built-in classes have no procedure
    // here and go to ControlMessage. Lookup is by folded name, so "MyWnd" and "MYWND" are one
    // class.
    auto found = classes.find(SjisFoldCase(window->className));
    if (found != classes.end()) {
        return found->second(handle, message, wParam, lParam);
    }
    return ControlMessage(*window, handle, message, wParam, lParam);
}

bool Registered(const std::string& className) {
    std::string name = SjisFoldCase(className);
    // "static" and "button" always count as registered; the progress class only after
    // InitCommonControlsEx asked for ICC_PROGRESS_CLASS.
    return classes.count(name) != 0 || name == "static" || name == "button" ||
           (name == SjisFoldCase(PROGRESS_CLASSA) && progressClassReady);
}

LONG FontHeight(HGDIOBJ font) {
    auto found = fonts.find(reinterpret_cast<uintptr_t>(font));
    LONG height = found != fonts.end() ? found->second : kDefaultFontHeight;
    // Negative and positive heights both give their magnitude, so -16 and 16 measure alike.
    return height < 0 ? -height : height;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR) {
    LogCall(__func__);
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}

// Registers the progress bar's class, as Common Controls does.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    STANDIN_FAILABLE(FALSE, ERROR_NOT_ENOUGH_MEMORY);
    // dwSize must equal the structure's size exactly; any other value fails.
    if (controls == nullptr || controls->dwSize != sizeof *controls) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Once ready the class stays ready until reset; a later call without the flag does not take it
    // away.
    progressClassReady = progressClassReady || (controls->dwICC & ICC_PROGRESS_CLASS) != 0;
    return TRUE;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    STANDIN_FAILABLE(ATOM(0), ERROR_NOT_ENOUGH_MEMORY);
    if (windowClass == nullptr || windowClass->cbSize != sizeof *windowClass ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = SjisFoldCase(windowClass->lpszClassName);
    // Because Registered includes the built-in names, registering "Static" or "BUTTON" fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    if (Registered(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    classes[name] = windowClass->lpfnWndProc;
    // The first class gets 0xC001, the second 0xC002; classes are only removed by reset, so atoms
    // stay distinct.
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
    LogName(className);
    STANDIN_FAILABLE(static_cast<HWND>(nullptr), ERROR_NOT_ENOUGH_MEMORY);
    if (className == nullptr || !Registered(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    int parentIndex = -1;
    if (parent != nullptr) {
        if (WindowOf(parent) == nullptr) {
            // WindowOf has already set ERROR_INVALID_WINDOW_HANDLE.
            return nullptr;
        }
        parentIndex = static_cast<int>(IndexOf(parent));
    }
    if ((style & WS_CHILD) != 0 && parentIndex < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    standin::OwnWindow window{};
    window.className = className;
    window.text = windowName != nullptr ? windowName : "";
    window.style = style;
    window.exStyle = exStyle;
    window.parent = parentIndex;
    // Any window given a parent, WS_CHILD or not, records that parent and takes its menu argument
    // as control id, which is what Target matches.
    window.controlId = parentIndex >= 0 ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    // Width and height become the far edges: x 10 with width 200 gives right 210.
    window.rect = {x, y, x + width, y + height};
    window.visible = (style & WS_VISIBLE) != 0;
    window.createdAt = Now();
    // -1 means not shown yet; ShowWindow fills it in on the first showing only.
    window.shownAt = window.visible ? static_cast<long>(Now()) : -1;
    window.destroyedAt = -1;
    window.rangeLow = 0;
    window.rangeHigh = 100;
    window.position = 0;
    window.font = nullptr;
    // The window keeps the DPI of its creation; a later DPI change alters only the global.
    window.dpi = windowDpi;
    created.push_back(window);
    return HandleOf(created.size() - 1);
}

// Destroys the window and its children, which are destroyed first.
BOOL DestroyWindow(HWND handle) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_WINDOW_HANDLE);
    if (WindowOf(handle) == nullptr) {
        return FALSE;
    }
    size_t index = IndexOf(handle);
    for (size_t i = 0; i < created.size(); ++i) {
        // Children are destroyed depth first before the parent gets WM_DESTROY; ones already
        // destroyed are skipped.
        if (created[i].parent == static_cast<int>(index) && created[i].destroyedAt < 0) {
            DestroyWindow(HandleOf(i));
        }
    }
    // WM_DESTROY goes out while the window is still live, so its procedure can still reach it
    // through its handle.
    Deliver(handle, WM_DESTROY, 0, 0);
    created[index].destroyedAt = Now();
    created[index].visible = false;
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_WINDOW_HANDLE);
    standin::OwnWindow* window = WindowOf(handle);
    if (window == nullptr) {
        return FALSE;
    }
    BOOL was = window->visible ? TRUE : FALSE;
    // Any command but SW_HIDE shows the window; the return value is the visibility before the
    // call.
    window->visible = command != SW_HIDE;
    if (window->visible && window->shownAt < 0) {
        window->shownAt = Now();
    }
    return was;
}

BOOL UpdateWindow(HWND handle) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_WINDOW_HANDLE);
    return WindowOf(handle) != nullptr ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_WINDOW_HANDLE);
    standin::OwnWindow* window = WindowOf(handle);
    if (window == nullptr) {
        return FALSE;
    }
    RECT& rect = window->rect;
    // Moving keeps the size: {0,0,100,50} moved to (10,20) becomes {10,20,110,70}. A resize then
    // measures from the new left and top. The insert-after window is ignored.
    if ((flags & SWP_NOMOVE) == 0) {
        LONG w = rect.right - rect.left;
        LONG h = rect.bottom - rect.top;
        rect = {x, y, x + w, y + h};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    LogFlags(message);
    STANDIN_FAILABLE(LRESULT(0), ERROR_INVALID_WINDOW_HANDLE);
    // Delivered at once to the class procedure or built-in control; an invalid handle gives 0.
    return Deliver(handle, message, wParam, lParam);
}

// Only the whole queue in order, removing (the updater asks no more of it).
BOOL PeekMessageA(LPMSG message, HWND, UINT, UINT, UINT remove) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    if (queue.empty()) {
        return FALSE;
    }
    *message = queue.front();
    // Without PM_REMOVE the same message is returned again by the next call.
    if ((remove & PM_REMOVE) != 0) {
        queue.pop_front();
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG*) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    return FALSE;  // no character messages are made
}

LRESULT DispatchMessageA(const MSG* message) {
    STANDIN_FAILABLE(LRESULT(0), ERROR_INVALID_WINDOW_HANDLE);
    return Deliver(message->hwnd, message->message, message->wParam, message->lParam);
}

// The defaults the updater relies on: the close box and Alt+F4 become WM_CLOSE, which destroys
// the window unless its procedure keeps it.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    LogFlags(message);
    LogCall(__func__);
    const DWORD kAltDown = 1u << 29;
    switch (message) {
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & kAltDown) != 0) {
                // Bit 29 of lParam is the Alt flag DeliverInputDue sets for AltF4. The close goes
                // to the root window, so Alt+F4 on the button closes its dialog, and each step
                // passes through that window's procedure via SendMessageA.
                return SendMessageA(RootOf(handle), WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off before comparing with SC_CLOSE.
            if ((wParam & 0xFFF0u) == SC_CLOSE) {
                return SendMessageA(handle, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_CLOSE:
            // A procedure that answers WM_CLOSE itself without calling here keeps its window.
            DestroyWindow(handle);
            return 0;
        default:
            return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    // At 96 DPI the work area is 1920 by 1040; at 144 DPI it is 2880 by 1560.
    if (action == SPI_GETWORKAREA && data != nullptr) {
        *static_cast<RECT*>(data) = {0, 0, 1920 * static_cast<LONG>(systemDpi) / 96,
                                     1040 * static_cast<LONG>(systemDpi) / 96};
        return TRUE;
    }
    // Both sizes the platform takes: with the padded border and without it (before Vista).
    const UINT full = sizeof(NONCLIENTMETRICSA);
    // The shorter size leaves out the trailing padded-border int.
    const UINT legacy = full - sizeof(int);
    if (action == SPI_GETNONCLIENTMETRICS && data != nullptr &&
        (param == full || param == legacy) &&
        static_cast<NONCLIENTMETRICSA*>(data)->cbSize == param) {
        NONCLIENTMETRICSA* metrics = static_cast<NONCLIENTMETRICSA*>(data);
        LOGFONTA font{};
        // -12 at 96 DPI, -15 at 120 DPI; only lfMessageFont is written, every other field keeps
        // what the caller put there.
        font.lfHeight = -12 * static_cast<LONG>(systemDpi) / 96;
        font.lfWeight = 400;
        font.lfCharSet = 128;  // SHIFTJIS_CHARSET
        strcpy(font.lfFaceName, "MS UI Gothic");
        metrics->lfMessageFont = font;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    STANDIN_FAILABLE(static_cast<HCURSOR>(nullptr), ERROR_NOT_ENOUGH_MEMORY);
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x10003));
}

UINT GetDpiForWindow(HWND handle) {
    STANDIN_FAILABLE(UINT(0), ERROR_INVALID_WINDOW_HANDLE);
    // Reports the current windowDpi, not the DPI the window recorded at creation.
    return WindowOf(handle) != nullptr ? windowDpi : 0;
}

// A caption and a thin frame, at the DPI given.
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL, DWORD, UINT dpi) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    // At 96 DPI with WS_CAPTION, {0,0,300,200} becomes {-3,-26,303,203}; both bits of WS_CAPTION
    // must be set for the caption to count.
    LONG edge = 3 * static_cast<LONG>(dpi) / 96;
    LONG caption = (style & WS_CAPTION) == WS_CAPTION ? 23 * static_cast<LONG>(dpi) / 96 : 0;
    rect->left -= edge;
    rect->right += edge;
    rect->top -= edge + caption;
    rect->bottom += edge;
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    return AdjustWindowRectExForDpi(rect, style, menu, exStyle, systemDpi);
}

HDC GetDC(HWND handle) {
    STANDIN_FAILABLE(static_cast<HDC>(nullptr), ERROR_INVALID_WINDOW_HANDLE);
    // A null window is allowed and gets a device context like any other.
    if (handle != nullptr && WindowOf(handle) == nullptr) {
        return nullptr;
    }
    // Device context values step by 4 and are not reused until reset, so a released one stays
    // unknown.
    uintptr_t dc = nextDeviceContext;
    nextDeviceContext += 4;
    deviceContexts[dc] = nullptr;
    return reinterpret_cast<HDC>(dc);
}

int ReleaseDC(HWND, HDC dc) {
    STANDIN_FAILABLE(0, ERROR_INVALID_PARAMETER);
    // Gives 1 for a held device context and 0 for one unknown or already released.
    return deviceContexts.erase(reinterpret_cast<uintptr_t>(dc)) != 0 ? 1 : 0;
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    STANDIN_FAILABLE(static_cast<HFONT>(nullptr), ERROR_NOT_ENOUGH_MEMORY);
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t object = nextGdiObject;
    nextGdiObject += 4;
    // Only the height is kept; every other LOGFONT field is ignored.
    fonts[object] = font->lfHeight;
    return reinterpret_cast<HFONT>(object);
}

BOOL DeleteObject(HGDIOBJ object) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    // A font still selected into any held device context cannot be deleted; selecting 0x7F0000
    // back into that context frees it.
    for (const auto& entry : deviceContexts) {
        if (entry.second == object) {
            return FALSE;  // still selected: the platform refuses too
        }
    }
    return fonts.erase(reinterpret_cast<uintptr_t>(object)) != 0 ? TRUE : FALSE;
}

// Returns the object selected before; a device context starts with a font of its own (null
// here, which the updater never selects back).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    STANDIN_FAILABLE(static_cast<HGDIOBJ>(nullptr), ERROR_INVALID_PARAMETER);
    auto found = deviceContexts.find(reinterpret_cast<uintptr_t>(dc));
    if (found == deviceContexts.end()) {
        // An unknown device context gives null without setting a last error.
        return nullptr;
    }
    // The context's own font is stored as null but handed out as 0x7F0000, and selecting that
    // value back stores null again.
    HGDIOBJ old = found->second != nullptr
                      ? found->second
                      : reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7F0000));
    found->second = reinterpret_cast<uintptr_t>(object) == 0x7F0000 ? nullptr : object;
    return old;
}

// Each byte is half the font's height wide, so a double-byte character is a square.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    STANDIN_FAILABLE(FALSE, ERROR_INVALID_PARAMETER);
    auto found = deviceContexts.find(reinterpret_cast<uintptr_t>(dc));
    if (found == deviceContexts.end() || text == nullptr || length < 0 || size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG height = FontHeight(found->second);
    // Width counts bytes: "abc" at height 16 is 24 wide and 20 high, and a two-byte character is
    // 16 by 16.
    size->cx = length * height / 2;
    size->cy = height + height / 4;
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    STANDIN_FAILABLE(0, ERROR_INVALID_PARAMETER);
    // Only LOGPIXELSY is answered; any other index, or an unknown context, gives 0.
    if (deviceContexts.count(reinterpret_cast<uintptr_t>(dc)) == 0 || index != LOGPIXELSY) {
        return 0;
    }
    return static_cast<int>(systemDpi);
}

namespace standin::internal {

bool MessageWaiting() { return !queue.empty(); }

// The multimap is ordered by time, so its first key is the earliest pending input.
DWORD NextInputTime() { return inputs.empty() ? INFINITE : inputs.begin()->first; }

// What the player's input puts in the queue: a click on the button, the close box, a key
// pressed while the button has the focus.
void DeliverInputDue(DWORD reading) {
    // Every input due at or before `reading` is delivered, earliest first, in one call.
    while (!inputs.empty() && inputs.begin()->first <= reading) {
        auto [input, dpi] = inputs.begin()->second;
        inputs.erase(inputs.begin());
        // Targets are looked up when the input comes due, not when it was scripted, so it goes to
        // whatever window is newest then.
        HWND top = Target(-1);
        HWND button = Target(IDCANCEL);
        switch (input) {
            case standin::Input::CancelButton:
                // A cancel click with no button is dropped; the WM_COMMAND goes to the top window
                // with the button's handle, as a button notifies its parent.
                if (button != nullptr) {
                    Post(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
                }
                break;
            case standin::Input::CloseBox:
                Post(top, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case standin::Input::Escape:
                // Keys go to the button as the focus holder, else to the top window.
                Post(button != nullptr ? button : top, WM_KEYDOWN, VK_ESCAPE, 0);
                break;
            case standin::Input::AltF4:
                Post(button != nullptr ? button : top, WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29);
                break;
            case standin::Input::DpiChange:
                // Dragged onto a monitor of another DPI: the system suggests the same place.
                if (top != nullptr) {
                    // Only windowDpi changes; systemDpi and the window's recorded dpi stay as they
                    // were. Target returns live windows only, so WindowOf(top) is not null here.
                    windowDpi = dpi;
                    suggestedRect = WindowOf(top)->rect;
                    Post(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggestedRect));
                }
                break;
        }
    }
}

// suggestedRect is not cleared; the queued message that pointed to it is.
void ResetOwnWindows() {
    created.clear();
    classes.clear();
    progressClassReady = false;
    queue.clear();
    inputs.clear();
    systemDpi = 96;
    windowDpi = 96;
    fonts.clear();
    nextGdiObject = kFirstGdiObject;
    deviceContexts.clear();
    nextDeviceContext = kFirstDeviceContext;
}

}  // namespace standin::internal

namespace standin {

// The reference reaches the live vector, so a later CreateWindowExA can reallocate it; it should
// not be kept across such a call.
const std::vector<OwnWindow>& OwnWindows() { return created; }

void ScriptInput(DWORD atMilliseconds, Input input, UINT dpi) {
    // The DPI is read only for DpiChange; other inputs ignore it.
    inputs.insert({atMilliseconds, {input, dpi}});
}

// Windows already created keep the DPI they recorded.
void SetDpi(UINT system, UINT window) {
    systemDpi = system;
    windowDpi = window;
}

// Device contexts from GetDC not yet released, and fonts created and not deleted, for leak checks.
int DeviceContextsHeld() { return static_cast<int>(deviceContexts.size()); }

int FontsHeld() { return static_cast<int>(fonts.size()); }

}  // namespace standin
