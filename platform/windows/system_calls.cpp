/*
 * Gives the updater its user32, advapi32, shell32, gdi32 and comctl32 calls through function
 * pointers that are filled on first use, not linked when the process loads. Each System wrapper
 * passes its cached pointer, its library entry and the export name to CallOrFail, which asks
 * Resolve for the address only while that pointer is still null. Resolve loads the library at most
 * once per process through LoadSystemLibrary, together with any companions, and records the
 * outcome in the library's SystemLibrary entry, which every wrapper of that library shares. When
 * the library or the export cannot be had, the wrapper returns its own failure value (null, zero,
 * FALSE, WAIT_FAILED, or ERROR_MOD_NOT_FOUND for the registry calls) and the last error holds the
 * reason.
 */
#include "platform/windows/system_calls.h"

#include "platform/windows/dll_search.h"

namespace {

// One entry per system library, shared by every wrapper of that library, so whichever wrapper runs
// first decides whether the library gets loaded.
struct SystemLibrary {
    const char* name;
    // Loaded from the system folder together with the library (null-terminated): the DLLs that
    // its message boxes pull in later through delayed imports. Wine resolves those without the
    // process's restriction, so one already loaded from the system folder is what it finds.
    const char* const* companions;
    // Null both before the first attempt and after a failed one; tried tells these two cases
    // apart.
    HMODULE module;
    bool tried;  // one attempt per process: a library that failed to load stays missing
};

// Only user32 has companions here. Every other library takes kNoCompanions, whose single element
// is the terminator, so the loading loop never runs for it.
constexpr const char* kUser32Companions[] = {"msimg32.dll", "ole32.dll", nullptr};
constexpr const char* kNoCompanions[] = {nullptr};

// The loading loop stops at the terminator: a list without one would run on into whatever
// lies after it.
template <size_t Count>
constexpr bool EndsWithTerminator(const char* const (&list)[Count]) {
    // Count is at least 1, because a zero-length array is not a valid C++ type. For
    // kUser32Companions, Count is 3 and list[2] is the nullptr that ends it.
    return list[Count - 1] == nullptr;
}
static_assert(EndsWithTerminator(kUser32Companions) && EndsWithTerminator(kNoCompanions),
              "a companion list without its terminator");

// After a failed load, every later call of any of this library's functions fails at once, with no
// new attempt.
SystemLibrary User32 = {"user32.dll", kUser32Companions, nullptr, false};
SystemLibrary Advapi32 = {"advapi32.dll", kNoCompanions, nullptr, false};
SystemLibrary Shell32 = {"shell32.dll", kNoCompanions, nullptr, false};
SystemLibrary Gdi32 = {"gdi32.dll", kNoCompanions, nullptr, false};
// Common Controls 6, as the manifest asks: the process's activation context redirects the
// name to that version.
SystemLibrary Comctl32 = {"comctl32.dll", kNoCompanions, nullptr, false};

// The function `name` of `library`, loading the library on first use; null with the last
// error set when either cannot be had.
template <typename Function>
Function Resolve(SystemLibrary& library, const char* name) {
    // Set before loading, so an attempt that fails is not made again by a later call.
    if (!library.tried) {
        library.tried = true;
        // LoadSystemLibrary chooses its search mode from what RestrictDllSearch set up, which the
        // entry point runs before anything here can be called.
        library.module = LoadSystemLibrary(library.name);
        // Companions are never freed: they live as long as the process.
        for (const char* const* companion = library.companions;
             library.module != nullptr && *companion != nullptr; ++companion) {
            // The result is ignored: a companion that fails to load is simply not preloaded, and
            // the library itself is still kept.
            LoadSystemLibrary(*companion);
        }
    }
    // Reached on every call whose function pointer is still null, so each such call sets the last
    // error afresh instead of leaving an older value.
    if (library.module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // When an address is found, the last error is left as it was; only a missing export sets it.
    FARPROC found = GetProcAddress(library.module, name);
    if (found == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    // A null address stays null through FunctionAt's casts, so the null test in CallOrFail still
    // works.
    return FunctionAt<Function>(found);
}

// Calls through `call`, resolving it on first use; `failure` when it cannot be had.
template <typename Function, typename Result, typename... Arguments>
Result CallOrFail(Function& call, SystemLibrary& library, const char* name, Result failure,
                  Arguments... arguments) {
    // The pointer is stored whatever Resolve returns, so a missing export leaves it null. Each
    // later call then repeats Resolve and its GetProcAddress lookup.
    if (call == nullptr) {
        call = Resolve<Function>(library, name);
    }
    // On failure the system function is not called at all. The arguments are passed on by value,
    // in the order the system function takes them.
    return call != nullptr ? call(arguments...) : failure;
}

// One cached pointer per function, null until CallOrFail fills it. FunctionAt's cast accepts any
// function type, so each of these types must match the system signature exactly; a mismatch still
// compiles.
int(WINAPI* MessageBoxACall)(HWND, LPCSTR, LPCSTR, UINT) = nullptr;
HWND(WINAPI* FindWindowACall)(LPCSTR, LPCSTR) = nullptr;
LSTATUS(WINAPI* RegOpenKeyExACall)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) = nullptr;
LSTATUS(WINAPI* RegQueryValueExACall)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) = nullptr;
BOOL(WINAPI* SHGetSpecialFolderPathACall)(HWND, LPSTR, int, BOOL) = nullptr;
ATOM(WINAPI* RegisterClassExACall)(const WNDCLASSEXA*) = nullptr;
HWND(WINAPI* CreateWindowExACall)
(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) = nullptr;
BOOL(WINAPI* DestroyWindowCall)(HWND) = nullptr;
BOOL(WINAPI* ShowWindowCall)(HWND, int) = nullptr;
BOOL(WINAPI* UpdateWindowCall)(HWND) = nullptr;
BOOL(WINAPI* SetWindowPosCall)(HWND, HWND, int, int, int, int, UINT) = nullptr;
LRESULT(WINAPI* SendMessageACall)(HWND, UINT, WPARAM, LPARAM) = nullptr;
BOOL(WINAPI* PeekMessageACall)(LPMSG, HWND, UINT, UINT, UINT) = nullptr;
BOOL(WINAPI* TranslateMessageCall)(const MSG*) = nullptr;
LRESULT(WINAPI* DispatchMessageACall)(const MSG*) = nullptr;
LRESULT(WINAPI* DefWindowProcACall)(HWND, UINT, WPARAM, LPARAM) = nullptr;
DWORD(WINAPI* MsgWaitForMultipleObjectsCall)(DWORD, const HANDLE*, BOOL, DWORD, DWORD) = nullptr;
BOOL(WINAPI* SystemParametersInfoACall)(UINT, UINT, PVOID, UINT) = nullptr;
HDC(WINAPI* GetDCCall)(HWND) = nullptr;
int(WINAPI* ReleaseDCCall)(HWND, HDC) = nullptr;
HCURSOR(WINAPI* LoadCursorACall)(HINSTANCE, LPCSTR) = nullptr;
UINT(WINAPI* GetDpiForWindowCall)(HWND) = nullptr;
BOOL(WINAPI* AdjustWindowRectExCall)(LPRECT, DWORD, BOOL, DWORD) = nullptr;
BOOL(WINAPI* AdjustWindowRectExForDpiCall)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
HFONT(WINAPI* CreateFontIndirectACall)(const LOGFONTA*) = nullptr;
BOOL(WINAPI* DeleteObjectCall)(HGDIOBJ) = nullptr;
HGDIOBJ(WINAPI* SelectObjectCall)(HDC, HGDIOBJ) = nullptr;
BOOL(WINAPI* GetTextExtentPoint32ACall)(HDC, LPCSTR, int, LPSIZE) = nullptr;
int(WINAPI* GetDeviceCapsCall)(HDC, int) = nullptr;
BOOL(WINAPI* InitCommonControlsExCall)(const INITCOMMONCONTROLSEX*) = nullptr;

}  // namespace

// Zero is also what MessageBoxA returns when it cannot show a box, and it matches none of the ID
// values. A caller therefore sees one failure, whether user32 is missing or the box failed.
int WINAPI SystemMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return CallOrFail(MessageBoxACall, User32, "MessageBoxA", 0, owner, text, caption, type);
}

HWND WINAPI SystemFindWindowA(LPCSTR className, LPCSTR windowName) {
    return CallOrFail(FindWindowACall, User32, "FindWindowA", HWND(nullptr), className, windowName);
}

LSTATUS WINAPI SystemRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                   PHKEY result) {
    // The registry calls report errors through their result, not the last error. A missing
    // advapi32 and a missing export both come back as ERROR_MOD_NOT_FOUND; which of the two it was
    // is left in the last error by Resolve.
    return CallOrFail(RegOpenKeyExACall, Advapi32, "RegOpenKeyExA",
                      static_cast<LSTATUS>(ERROR_MOD_NOT_FOUND), key, subKey, options, access,
                      result);
}

LSTATUS WINAPI SystemRegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataSize) {
    return CallOrFail(RegQueryValueExACall, Advapi32, "RegQueryValueExA",
                      static_cast<LSTATUS>(ERROR_MOD_NOT_FOUND), key, valueName, reserved, type,
                      data, dataSize);
}

BOOL WINAPI SystemSHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
    // On failure the path buffer is left as the caller gave it, so its contents must not be read.
    return CallOrFail(SHGetSpecialFolderPathACall, Shell32, "SHGetSpecialFolderPathA", BOOL(FALSE),
                      owner, path, csidl, create);
}

ATOM WINAPI SystemRegisterClassExA(const WNDCLASSEXA* windowClass) {
    return CallOrFail(RegisterClassExACall, User32, "RegisterClassExA", ATOM(0), windowClass);
}

HWND WINAPI SystemCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID parameter) {
#ifdef UPDATER_BENCH_WITHOUT_CHECK_WINDOW
    // The bench's copy that measures the package check without its window: none can be made.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
#endif
    // In the bench build the return above ends the function first, so this call never loads
    // user32.
    return CallOrFail(CreateWindowExACall, User32, "CreateWindowExA", HWND(nullptr), exStyle,
                      className, windowName, style, x, y, width, height, parent, menu, instance,
                      parameter);
}

BOOL WINAPI SystemDestroyWindow(HWND window) {
    return CallOrFail(DestroyWindowCall, User32, "DestroyWindow", BOOL(FALSE), window);
}

BOOL WINAPI SystemShowWindow(HWND window, int command) {
    return CallOrFail(ShowWindowCall, User32, "ShowWindow", BOOL(FALSE), window, command);
}

BOOL WINAPI SystemUpdateWindow(HWND window) {
    return CallOrFail(UpdateWindowCall, User32, "UpdateWindow", BOOL(FALSE), window);
}

BOOL WINAPI SystemSetWindowPos(HWND window, HWND after, int x, int y, int width, int height,
                               UINT flags) {
    return CallOrFail(SetWindowPosCall, User32, "SetWindowPos", BOOL(FALSE), window, after, x, y,
                      width, height, flags);
}

LRESULT WINAPI SystemSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Many messages can legitimately reply with zero, so from the result alone a caller cannot
    // tell a missing user32 apart from a zero reply.
    return CallOrFail(SendMessageACall, User32, "SendMessageA", LRESULT(0), window, message, wParam,
                      lParam);
}

BOOL WINAPI SystemPeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    // FALSE reads as an empty queue, so a message loop built on this call sees no messages when
    // user32 cannot be had.
    return CallOrFail(PeekMessageACall, User32, "PeekMessageA", BOOL(FALSE), message, window, first,
                      last, remove);
}

BOOL WINAPI SystemTranslateMessage(const MSG* message) {
    return CallOrFail(TranslateMessageCall, User32, "TranslateMessage", BOOL(FALSE), message);
}

LRESULT WINAPI SystemDispatchMessageA(const MSG* message) {
    return CallOrFail(DispatchMessageACall, User32, "DispatchMessageA", LRESULT(0), message);
}

LRESULT WINAPI SystemDefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallOrFail(DefWindowProcACall, User32, "DefWindowProcA", LRESULT(0), window, message,
                      wParam, lParam);
}

DWORD WINAPI SystemMsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds, DWORD wakeMask) {
    // WAIT_FAILED is the platform's own failure result for this call, so a caller's existing check
    // also covers the function being missing.
    return CallOrFail(MsgWaitForMultipleObjectsCall, User32, "MsgWaitForMultipleObjects",
                      DWORD(WAIT_FAILED), count, handles, waitAll, milliseconds, wakeMask);
}

BOOL WINAPI SystemSystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni) {
    return CallOrFail(SystemParametersInfoACall, User32, "SystemParametersInfoA", BOOL(FALSE),
                      action, param, data, winIni);
}

HDC WINAPI SystemGetDC(HWND window) {
    return CallOrFail(GetDCCall, User32, "GetDC", HDC(nullptr), window);
}

int WINAPI SystemReleaseDC(HWND window, HDC dc) {
    // Zero is ReleaseDC's own result for a context that was not released.
    return CallOrFail(ReleaseDCCall, User32, "ReleaseDC", 0, window, dc);
}

HCURSOR WINAPI SystemLoadCursorA(HINSTANCE instance, LPCSTR name) {
    return CallOrFail(LoadCursorACall, User32, "LoadCursorA", HCURSOR(nullptr), instance, name);
}

UINT WINAPI SystemGetDpiForWindow(HWND window) {
    // No window has a DPI of zero, so this failure can be told apart from a real reading.
    return CallOrFail(GetDpiForWindowCall, User32, "GetDpiForWindow", UINT(0), window);
}

BOOL WINAPI SystemAdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    return CallOrFail(AdjustWindowRectExCall, User32, "AdjustWindowRectEx", BOOL(FALSE), rect,
                      style, menu, exStyle);
}

BOOL WINAPI SystemAdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle,
                                           UINT dpi) {
    // Resolved separately from AdjustWindowRectEx: a user32 that lacks this export fails only this
    // wrapper, and the other keeps working.
    return CallOrFail(AdjustWindowRectExForDpiCall, User32, "AdjustWindowRectExForDpi", BOOL(FALSE),
                      rect, style, menu, exStyle, dpi);
}

HFONT WINAPI SystemCreateFontIndirectA(const LOGFONTA* font) {
    // gdi32 is loaded by whichever of its wrappers runs first, independently of user32.
    return CallOrFail(CreateFontIndirectACall, Gdi32, "CreateFontIndirectA", HFONT(nullptr), font);
}

BOOL WINAPI SystemDeleteObject(HGDIOBJ object) {
    return CallOrFail(DeleteObjectCall, Gdi32, "DeleteObject", BOOL(FALSE), object);
}

HGDIOBJ WINAPI SystemSelectObject(HDC dc, HGDIOBJ object) {
    return CallOrFail(SelectObjectCall, Gdi32, "SelectObject", HGDIOBJ(nullptr), dc, object);
}

BOOL WINAPI SystemGetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    return CallOrFail(GetTextExtentPoint32ACall, Gdi32, "GetTextExtentPoint32A", BOOL(FALSE), dc,
                      text, length, size);
}

int WINAPI SystemGetDeviceCaps(HDC dc, int index) {
    return CallOrFail(GetDeviceCapsCall, Gdi32, "GetDeviceCaps", 0, dc, index);
}

BOOL WINAPI SystemInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    // InitCommonControlsEx registers the classes named in controls->dwICC, such as PROGRESS_CLASSA
    // for ICC_PROGRESS_CLASS. When comctl32 cannot be had, FALSE is returned and this call
    // registers none of them.
    return CallOrFail(InitCommonControlsExCall, Comctl32, "InitCommonControlsEx", BOOL(FALSE),
                      controls);
}
