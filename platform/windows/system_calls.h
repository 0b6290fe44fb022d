// The calls the updater makes into user32, gdi32, comctl32, advapi32 and shell32. Those libraries
// are not in the exe's import table: each is loaded on its first use, from the system folder only
// (see dll_search.h). The updater still writes the platform's own names; win32.h maps them here.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <commctrl.h>

// Each behaves as the platform's call of the same name. When its library or function cannot be
// had, it fails as that call fails (0, null, FALSE, or ERROR_MOD_NOT_FOUND for the registry),
// and the updater goes on as after any failed call.
int WINAPI SystemMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HWND WINAPI SystemFindWindowA(LPCSTR className, LPCSTR windowName);
LSTATUS WINAPI SystemRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                   PHKEY result);
LSTATUS WINAPI SystemRegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataSize);
BOOL WINAPI SystemSHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// The package check's window. Its libraries (user32, gdi32, comctl32) are loaded while every
// check runs, before its window is due, so that the window opens fast when it is needed.
ATOM WINAPI SystemRegisterClassExA(const WNDCLASSEXA* windowClass);
HWND WINAPI SystemCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID parameter);
BOOL WINAPI SystemDestroyWindow(HWND window);
BOOL WINAPI SystemShowWindow(HWND window, int command);
BOOL WINAPI SystemUpdateWindow(HWND window);
BOOL WINAPI SystemSetWindowPos(HWND window, HWND after, int x, int y, int width, int height,
                               UINT flags);
LRESULT WINAPI SystemSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SystemPeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
BOOL WINAPI SystemTranslateMessage(const MSG* message);
LRESULT WINAPI SystemDispatchMessageA(const MSG* message);
LRESULT WINAPI SystemDefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI SystemMsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                             DWORD milliseconds, DWORD wakeMask);
BOOL WINAPI SystemSystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
HDC WINAPI SystemGetDC(HWND window);
int WINAPI SystemReleaseDC(HWND window, HDC dc);
HCURSOR WINAPI SystemLoadCursorA(HINSTANCE instance, LPCSTR name);
UINT WINAPI SystemGetDpiForWindow(HWND window);
BOOL WINAPI SystemAdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI SystemAdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle,
                                           UINT dpi);
HFONT WINAPI SystemCreateFontIndirectA(const LOGFONTA* font);
BOOL WINAPI SystemDeleteObject(HGDIOBJ object);
HGDIOBJ WINAPI SystemSelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI SystemGetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
int WINAPI SystemGetDeviceCaps(HDC dc, int index);
BOOL WINAPI SystemInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

#define MessageBoxA SystemMessageBoxA
#define FindWindowA SystemFindWindowA
#define RegOpenKeyExA SystemRegOpenKeyExA
#define RegQueryValueExA SystemRegQueryValueExA
#define SHGetSpecialFolderPathA SystemSHGetSpecialFolderPathA
#define RegisterClassExA SystemRegisterClassExA
#define CreateWindowExA SystemCreateWindowExA
#define DestroyWindow SystemDestroyWindow
#define ShowWindow SystemShowWindow
#define UpdateWindow SystemUpdateWindow
#define SetWindowPos SystemSetWindowPos
#define SendMessageA SystemSendMessageA
#define PeekMessageA SystemPeekMessageA
#define TranslateMessage SystemTranslateMessage
#define DispatchMessageA SystemDispatchMessageA
#define DefWindowProcA SystemDefWindowProcA
#define MsgWaitForMultipleObjects SystemMsgWaitForMultipleObjects
#define SystemParametersInfoA SystemSystemParametersInfoA
#define GetDC SystemGetDC
#define ReleaseDC SystemReleaseDC
#define LoadCursorA SystemLoadCursorA
#define GetDpiForWindow SystemGetDpiForWindow
#define AdjustWindowRectEx SystemAdjustWindowRectEx
#define AdjustWindowRectExForDpi SystemAdjustWindowRectExForDpi
#define CreateFontIndirectA SystemCreateFontIndirectA
#define DeleteObject SystemDeleteObject
#define SelectObject SystemSelectObject
#define GetTextExtentPoint32A SystemGetTextExtentPoint32A
#define GetDeviceCaps SystemGetDeviceCaps
#define InitCommonControlsEx SystemInitCommonControlsEx
