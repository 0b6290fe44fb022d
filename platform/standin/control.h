// Test controls of the stand-in platform: set up the world the updater runs in, inject faults
// and read back what the updater did. Only tests include this header; the updater never does.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/standin/win32_api.h"

namespace standin {

// ---- Whole world ---------------------------------------------------------------------------
// Forget every key, object, window, box, script, fault and open handle, and map the Windows
// file system onto the host folder `hostRoot` (which must exist): drive C: is hostRoot/C and so
// on. The current directory becomes "C:\". Special folders are unset (their lookup fails).
// Files and folders stay on the host, but the attributes kept beside them (read-only, hidden,
// system, archive) are forgotten with the rest, and the heap blocks still held are freed.
void Reset(const std::string& hostRoot);

// ---- File system ---------------------------------------------------------------------------
// Host path for a Windows path, resolved as the stand-in resolves it: existing components are
// matched without regard to ASCII case, missing ones are converted from Shift-JIS to UTF-8.
// Relative paths are resolved against the current directory. Returns "" for a path that the
// stand-in refuses (too long, no such drive letter form, bytes that are not Shift-JIS).
std::string HostPath(const std::string& windowsPath);
// Fixture helpers in Windows terms (Shift-JIS paths). Parents are created as needed. Each
// returns true on success. They bypass faults, sharing and the read-only attribute.
bool MakeFolder(const std::string& windowsPath);
bool WriteBytes(const std::string& windowsPath, const std::string& bytes);
bool ReadBytes(const std::string& windowsPath, std::string* bytes);
bool Exists(const std::string& windowsPath);
// Current directory (a Windows path); also settable through SetCurrentDirectoryA.
void SetCurrentDir(const std::string& windowsPath);
// Holds the file open as another process would, with the given access and share mode, until
// ReleaseFile. Returns an id > 0, or 0 when the open is refused.
int HoldFile(const std::string& windowsPath, DWORD access, DWORD shareMode);
// The same, with a view of the file mapped as well (CreateFileMapping, MapViewOfFile): the
// file cannot be truncated (ERROR_USER_MAPPED_FILE), deleted or replaced while it is held.
int HoldMappedFile(const std::string& windowsPath, DWORD access, DWORD shareMode);
void ReleaseFile(int id);
// The holder lets go once the updater has slept `milliseconds` in all from now (Sleep only
// advances the stand-in's clock; it never waits).
void ReleaseFileAfter(int id, DWORD milliseconds);
// Milliseconds the updater has slept since Reset.
DWORD SleptMilliseconds();
// A file's last-write time as FILETIME counts it (100 ns since 1601), -1 when it has none;
// setting it returns true on success. Both bypass faults and sharing.
long long LastWriteTime(const std::string& windowsPath);
bool SetLastWriteTime(const std::string& windowsPath, long long fileTime);
// The next copy (CopyFileA) whose destination matches `windowsPath` (any path when empty)
// writes only the first `bytesWritten` bytes to its destination and then fails with
// ERROR_DISK_FULL, as a full disk or a vanished source would leave it.
void FailCopyPartway(const std::string& windowsPath, size_t bytesWritten);
// Every file and folder under the host root: Windows-style relative path (UTF-8 on the host),
// with "/" after folders, mapped to its content and attribute word. For "nothing else changed".
// Keys are the entries' Windows paths with the names as stored on the host, sorted bytewise:
// "C:\Game/" for a folder, "C:\Game\inst.ini" for a file; drive roots themselves are not
// listed, nor anything under the host root that is not a drive folder. Folders have "" content.
struct Entry {
    std::string content;
    DWORD attributes;
};
inline bool operator==(const Entry& a, const Entry& b) {
    return a.content == b.content && a.attributes == b.attributes;
}
inline bool operator!=(const Entry& a, const Entry& b) { return !(a == b); }
// Lets GoogleTest show an entry readably when two snapshots differ.
inline void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{attributes 0x" << std::hex << entry.attributes << std::dec << ", "
         << entry.content.size() << " bytes}";
}
std::vector<std::pair<std::string, Entry>> Snapshot();

// ---- Power cuts ----------------------------------------------------------------------------
// A file as the disk holds it. A disk image has every file under the host root by host path;
// folders are not part of it (the updater makes, renames and deletes none).
struct DiskFile {
    std::string bytes;
    DWORD attributes;
    long long lastWrite;  // FILETIME ticks
};
inline bool operator==(const DiskFile& a, const DiskFile& b) {
    return a.bytes == b.bytes && a.attributes == b.attributes && a.lastWrite == b.lastWrite;
}
using DiskImage = std::map<std::string, DiskFile>;
DiskImage DiskNow();
// From now on (until false or Reset) every change the platform calls make to files is recorded
// as the platform's cache holds it until it reaches the disk; the disk as it is now counts as
// written.
void RecordPowerCuts(bool on);
// Killed: the process ends, the system keeps running: everything done so far stays.
// Ntfs: metadata is journaled in order, so a prefix of what no flush or write-through rename
// of an earlier call forced reaches the disk; each write not flushed lands whole, is lost or
// is zeroed, by 512-byte sector. Weak (FAT, exFAT): the same, but any one of those metadata
// steps may be lost too, and a rename over a file is its removal, then the move.
enum class PowerCut { Killed, Ntfs, Weak };
// Every disk the recording can leave when the power goes during or right after call `call`
// (1-based over CallLog), several of them alike.
std::vector<DiskImage> DisksAfterPowerCut(long call, PowerCut model);
// Makes the host's files those of `image`, with their attributes and times: what a machine
// that lost power finds when it starts again.
void RestoreDisk(const DiskImage& image);

// ---- Registry ------------------------------------------------------------------------------
void RegCreateKey(HKEY root, const std::string& subKey);
void RegSetValue(HKEY root, const std::string& subKey, const std::string& name, DWORD type,
                 const std::string& data);
// Opening this key with write access (KEY_ALL_ACCESS) is refused with ERROR_ACCESS_DENIED.
void RegDenyFullAccess(HKEY root, const std::string& subKey);
// Number of keys the updater opened and has not closed.
int OpenKeyCount();

// ---- Named kernel objects ------------------------------------------------------------------
// Another process holds a mutex (or an event, an object of another kind) of this name.
int HoldMutex(const std::string& name);
int HoldEvent(const std::string& name);
void ReleaseObject(int id);
// Whether a named object of this name exists (held by anyone, the updater included).
bool ObjectExists(const std::string& name);

// ---- Windows -------------------------------------------------------------------------------
int OpenWindow(const std::string& className, const std::string& title);
void CloseWindow(int id);

// ---- Message boxes -------------------------------------------------------------------------
struct Box {
    std::string caption;
    std::string text;
    UINT style;
    HWND owner;
    int result;  // what MessageBoxA returned
};
// Answers for the boxes to come, in order; a box without a scripted answer gets IDOK for an
// MB_OK box and IDYES otherwise (IDOK for MB_OKCANCEL too, which has no Yes button). An answer
// of 0 makes that box fail to show (it returns 0); it is still recorded, the hook is not called.
void ScriptAnswers(const std::vector<int>& answers);
const std::vector<Box>& Boxes();
// Called from inside every MessageBoxA, after it is recorded and before it returns: lets a test
// act while a box is up (start a second updater, for example).
typedef void (*BoxHook)(const Box& box);
void SetBoxHook(BoxHook hook);

// ---- Threads and synchronisation ---------------------------------------------------------
// The updater's other threads take turns with its main thread on the stand-in's clock
// (SleptMilliseconds): one runs from the reading its turn comes at until a read of its costs
// time or it ends, the main thread until it waits (WaitForSingleObject,
// MsgWaitForMultipleObjects, Sleep). The same test always takes the same course.
// Every ReadFile from now on costs `milliseconds` of the clock (0: none), before it reads.
void SetReadDelay(DWORD milliseconds);
// The nth ReadFile from now on (1-based) costs `milliseconds` instead: a read that stalls.
void StallRead(int nth, DWORD milliseconds);
// Threads the updater started that have not ended.
int ThreadsRunning();

// ---- The updater's own windows -------------------------------------------------------------
// Every window the updater made, in the order made (a control's parent is an index here).
struct OwnWindow {
    std::string className;
    std::string text;
    DWORD style;
    DWORD exStyle;
    int parent;     // -1 for a top-level window
    int controlId;  // a child's id
    RECT rect;      // as last placed: the frame's on the screen, a child's in its parent
    bool visible;
    DWORD createdAt;                                // clock readings
    long shownAt;                                   // -1 until shown
    long destroyedAt;                               // -1 while it lives
    UINT dpi;                                       // the DPI the updater's window had when made
    HFONT font;                                     // set by WM_SETFONT
    LONG rangeLow, rangeHigh, position;             // a progress bar's
    std::vector<std::pair<DWORD, LONG>> positions;  // each PBM_SETPOS: clock, position
};
const std::vector<OwnWindow>& OwnWindows();
// The player, at a reading of the clock, in the newest top-level window of the updater's:
// a click on its Cancel button (id IDCANCEL), its close box, Esc or Alt+F4 with the button
// focused, or the window dragged onto a monitor of `dpi`. Input due while no window is open
// is lost, as a click beside the window would be.
enum class Input { CancelButton, CloseBox, Escape, AltF4, DpiChange };
void ScriptInput(DWORD atMilliseconds, Input input, UINT dpi = 0);
// The DPI the system's metrics are in, and the one GetDpiForWindow reports (both 96 at Reset).
void SetDpi(UINT system, UINT window);
// Device contexts not released, fonts not deleted.
int DeviceContextsHeld();
int FontsHeld();

// ---- Special folders -----------------------------------------------------------------------
// The folder SHGetSpecialFolderPathA reports for csidl; nullptr makes the lookup fail.
void SetSpecialFolder(int csidl, const char* windowsPath);

// ---- Calls and faults ----------------------------------------------------------------------
// Every platform function counts as one call. The log holds the function names in order.
const std::vector<std::string>& CallLog();
// Every path handed to a file-system call (attributes, open, copy, move, delete, find), in
// order and byte for byte, failed calls included; cleared by Reset only.
const std::vector<std::string>& PathLog();
// The calls of CallLog, one for one, each with what it was given that the platform honours
// and the stand-in may not model: the name, then its paths as given and its flag words in hex
// ("MoveFileExA C:\a\~0.tmp C:\a\inst.ini 0x9", "CreateMutexA TAVRIN_Updater 0x0").
const std::vector<std::string>& CallDetails();
// Fail the call numbered `n` (1-based over the whole log) and, when `persist`, every later one.
// A failing call does nothing and returns the function's failure value with `error` as its last
// error (a registry function returns it), or with a plausible error of its own when `error` is
// 0. An n of 0 or less removes this fault. GetLastError is logged but never fails.
void FailCallNumber(long n, bool persist, DWORD error = 0);
// Fail the n-th (1-based) call of the named function from now on, and later ones when persist,
// with `error` as FailCallNumber takes it. An n of 0 or less removes the fault of that function.
void FailFunction(const std::string& function, int nth, bool persist, DWORD error = 0);
// Removes every fault set by FailCallNumber and FailFunction (the call log stays).
void ClearFaults();
// Number of handles (files, finds, mutexes) the updater holds open now.
int OpenHandleCount();
// Blocks the updater holds from HeapAlloc now (allocated and not freed).
long HeapBlocksOutstanding();
// Their size in bytes.
long HeapBytesOutstanding();

}  // namespace standin
