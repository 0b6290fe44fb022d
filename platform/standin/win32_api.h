// The stand-in's declaration of the Win32 ANSI calls, types and constants the updater uses.
// Values and signatures follow the platform's, so the same updater code builds on both sides.
// Written for this project from the documented behaviour; no platform header is copied.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

// BOOL is a plain int, not bool, so the signatures keep the platform's types. A result is best
// tested against zero, since TRUE (1) is only one of its nonzero values.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits through uint32_t, where unsigned long could be 64, so that (DWORD)-1, INFINITE
// and WAIT_FAILED are exactly 0xFFFFFFFF on any host.
typedef uint32_t DWORD;
// Fixed at 32 bits and signed for the same reason; LSTATUS, POINT and RECT inherit its width.
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef size_t SIZE_T;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef void* PVOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
// Both are pointer-wide, WPARAM unsigned and LPARAM signed, so a message parameter can carry a
// pointer or a handle.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

// Declared and never defined, so only pointers to them exist. Each handle kind becomes a distinct
// pointer type: an HWND passed where an HKEY is wanted fails to compile.
struct StandinKey;
struct StandinWindow;
struct StandinInstance;
typedef StandinKey* HKEY;
typedef StandinWindow* HWND;
typedef StandinInstance* HINSTANCE;
// The same type as HINSTANCE, so GetModuleHandleA's result can be passed wherever an instance is
// expected.
typedef HINSTANCE HMODULE;
typedef HKEY* PHKEY;
struct StandinGdiObject;
struct StandinDeviceContext;
struct StandinMenu;
struct StandinCursor;
// HFONT and HBRUSH are this very type, so DeleteObject and SelectObject accept them without a
// cast.
typedef StandinGdiObject* HGDIOBJ;
typedef StandinGdiObject* HFONT;
typedef StandinGdiObject* HBRUSH;
typedef StandinDeviceContext* HDC;
typedef StandinMenu* HMENU;
// HICON shares HCURSOR's type, so a single pointer type fills the icon and cursor fields of
// WNDCLASSEXA.
typedef StandinCursor* HCURSOR;
typedef StandinCursor* HICON;

#define TRUE 1
#define FALSE 0
// Counts the terminating null: a buffer of this size holds a path of at most 259 characters.
#define MAX_PATH 260

// All bits set, which is distinct from null. CreateFileA and FindFirstFileA report failure with
// this value, while CreateMutexA and CreateThread report it with null.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// 0xFFFFFFFF also has the 0x10 directory bit set, so test a result for this value before testing
// FILE_ATTRIBUTE_DIRECTORY.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Error codes
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_BAD_NETPATH 53L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
// Returned by RegQueryValueExA when the data buffer is too small; dataSize then holds the size the
// value needs.
#define ERROR_MORE_DATA 234L
#define ERROR_DIRECTORY 267L
#define ERROR_USER_MAPPED_FILE 1224L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L

// Registry
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
// The predefined roots are fixed pointer values with the high bit set. They need no opening of
// their own and serve as the parent key passed to RegOpenKeyExA.
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
// KEY_WRITE (0x20006) contains KEY_SET_VALUE's bit 0x2, and KEY_READ (0x20019) contains
// KEY_QUERY_VALUE's bit 0x1, so a key opened with KEY_READ can be queried.
#define KEY_WRITE 0x20006
#define KEY_READ 0x20019
#define KEY_ALL_ACCESS 0xF003F
// RegQueryValueExA reports one of these through its type argument. REG_SZ and REG_EXPAND_SZ data
// need not end in a null, so a reader terminates the string itself.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Message boxes: the buttons, icons and modality the platform offers, with its values, so that
// a box given the wrong one still builds here and the tests' exact style comparison sees it.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
// Both are aliases of 0x10, so a comparison of styles cannot tell MB_ICONERROR, MB_ICONSTOP and
// MB_ICONHAND apart.
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON2 0x00000100u
// Zero, like MB_OK, so a style that names no modality already has this one.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
// One result per button. MessageBoxA returns zero when the box cannot be shown.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Files
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
// Dispositions are counted from 1 to 5, not bits. Exactly one is passed, since combining them
// makes another: CREATE_NEW | CREATE_ALWAYS is 3, which is OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
// Honoured by the platform, kept by the stand-in (CallDetails) but not modelled.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
// Bits for MoveFileExA. Without REPLACE_EXISTING the move fails when newName already exists;
// without COPY_ALLOWED a move to another volume fails with ERROR_NOT_SAME_DEVICE.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Heap
#define HEAP_ZERO_MEMORY 0x00000008u

// Special folders
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023

// Declared without a body, so none can be built from these declarations; the value that can be
// passed for them is null.
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Only the whole 64-bit value is used.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    long long QuadPart;
};

// A 64-bit count split into two DWORDs. To compare or subtract two of them, rebuild
// (uint64_t(dwHighDateTime) << 32) | dwLowDateTime first.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The size is (uint64_t(nFileSizeHigh) << 32) | nFileSizeLow; for example, high 1 and low 0 give
// 4294967296 bytes. cFileName holds the name alone, null-terminated within MAX_PATH.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Errors
DWORD GetLastError();
void SetLastError(DWORD error);

// Named kernel objects and handles
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL CloseHandle(HANDLE handle);

// Windows and message boxes
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Registry
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// dataSize goes in as the buffer's byte count and comes back as the value's size. With data null,
// only that size is reported.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

// Special folders
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// File system
DWORD GetFileAttributesA(LPCSTR path);
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
// shareMode sets what other opens of the same file may do meanwhile; a conflicting open fails with
// ERROR_SHARING_VIOLATION.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// Success can bring fewer bytes than toRead, and zero bytes at the end of the file. In the test
// build each call lets the script's read time pass.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL DeleteFileA(LPCSTR path);
// With no match it returns INVALID_HANDLE_VALUE. FindNextFileA ends with FALSE and
// ERROR_NO_MORE_FILES, and the handle is closed with FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);
// Returns the length without the null, or the size needed with the null when the buffer is short:
// for "C:\dir" (6 characters) and size 4 it returns 7.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Waiting
void Sleep(DWORD milliseconds);

// Heap
HANDLE GetProcessHeap();
// Returns null on failure; a block is freed with the same heap handle it came from.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Threads and synchronisation
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
// INFINITE has the same value as WAIT_FAILED, but INFINITE is an argument and WAIT_FAILED a
// result. WAIT_OBJECT_0 (0) means the handle was signalled.
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
HANDLE GetCurrentProcess();
BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                     FILETIME* user);
void GetSystemTimeAsFileTime(FILETIME* now);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD id);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Both return the previous value: InterlockedCompareExchange(&x, 1, 0) stores 1 only if x was 0,
// and a result of 1 means another thread got there first.
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);

// The updater's own windows
typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// These split and build the low 32 bits: MAKEWPARAM(5, 1) is 0x00010005, so LOWORD gives 5 and
// HIWORD gives 1, as WM_COMMAND carries an id and a notification code.
#define LOWORD(value) ((WORD)(((UINT_PTR)(value)) & 0xFFFF))
#define HIWORD(value) ((WORD)((((UINT_PTR)(value)) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)(((WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
// Passes a 16-bit id where a string is expected; IDC_ARROW is the id 32512.
#define MAKEINTRESOURCEA(id) ((LPSTR)(UINT_PTR)(WORD)(id))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
// INT_MIN as an int; given as x, it lets the system choose the position.
#define CW_USEDEFAULT ((int)0x80000000)
#define COLOR_BTNFACE 15
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_TABSTOP 0x00010000u
#define SS_LEFT 0x00000000u
#define SS_NOPREFIX 0x00000080u
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define SW_HIDE 0
#define SW_SHOW 5
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
// With PM_REMOVE, PeekMessageA takes the message out of the queue; without it, the message stays
// there.
#define PM_REMOVE 0x0001u
// Any input wakes MsgWaitForMultipleObjects. A result of WAIT_OBJECT_0 + count means a message
// arrived: with one handle, 1 is a message and 0 is the handle.
#define QS_ALLINPUT 0x04FFu
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_SETFONT 0x0030u
#define WM_KEYDOWN 0x0100u
#define WM_SYSKEYDOWN 0x0104u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
// The first number free for a class's own messages; PBM_SETPOS is WM_USER + 2, which is 0x402.
#define WM_USER 0x0400u
#define WM_DPICHANGED 0x02E0u
// The system uses the low four bits of WM_SYSCOMMAND's wParam, so compare (wParam & 0xFFF0) with
// SC_CLOSE.
#define SC_CLOSE 0xF060u
#define BN_CLICKED 0
#define VK_ESCAPE 0x1B
#define VK_F4 0x73
#define SPI_GETWORKAREA 0x0030u
#define SPI_GETNONCLIENTMETRICS 0x0029u
#define LOGPIXELSY 90
#define LF_FACESIZE 32
#define PROGRESS_CLASSA "msctls_progress32"
#define ICC_PROGRESS_CLASS 0x00000020u
#define PBM_SETPOS (WM_USER + 2)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETPOS (WM_USER + 8)

struct POINT {
    LONG x;
    LONG y;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
struct SIZE {
    LONG cx;
    LONG cy;
};
typedef SIZE* LPSIZE;
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;
// cbSize must be sizeof(WNDCLASSEXA). RegisterClassExA returns 0 on failure, with
// ERROR_CLASS_ALREADY_EXISTS when the name is already registered.
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
// lfFaceName includes its terminating null. A negative lfHeight asks for a character height rather
// than a cell height.
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
// cbSize must be set before SystemParametersInfoA(SPI_GETNONCLIENTMETRICS) fills the rest.
struct NONCLIENTMETRICSA {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
    int iPaddedBorderWidth;
};
// dwSize must be sizeof(INITCOMMONCONTROLSEX); dwICC names the classes to register.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

HMODULE GetModuleHandleA(LPCSTR name);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Gives 96 at 100% scaling, so sizes scale by dpi / 96; for example, 120 means 1.25.
UINT GetDpiForWindow(HWND window);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HFONT CreateFontIndirectA(const LOGFONTA* font);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object that was selected before, which is selected back before the new one is
// deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
// With LOGPIXELSY it gives the vertical DPI. A 9-point font at 96 DPI has lfHeight -(9 * 96 / 72)
// = -12.
int GetDeviceCaps(HDC dc, int index);

// Entry point, defined by the updater
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
