// The stand-in platform: the Windows behaviours that the updater's tests rely on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/standin/control.h"

namespace {

// Shift-JIS bytes. The second byte of ソ (0x83 0x5C) and of 表 (0x95 0x5C) is a backslash; the
// second byte of ア (0x83 0x41) is an 'A', and ヂ (0x83 0x61) differs from it only in that
// byte's "case".
const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
const std::string kHyo = "\x95\x5C";                   // 表
// kA and kDi differ only in the trail byte, 0x41 against 0x61, which ASCII case folding would
// treat as equal. FindWindowA's rows use this pair to show that class names are not folded inside
// double-byte characters.
const std::string kA = "\x83\x41";                     // ア
const std::string kDi = "\x83\x61";                    // ヂ

// These are the attributes the model reports for plain files and folders in enumeration and
// snapshots; a file written through the model carries the archive bit.
const DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
const DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;

// Each test gets a new, empty host directory under /tmp as the root of the model's drives. Reset
// runs on both sides of the test, so no state from one test reaches the next.
class StandinPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; root
        // copies the name it made.
        char pattern[] = "/tmp/standin_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        standin::Reset(root);
    }
    void TearDown() override {
        standin::Reset(root);  // closes whatever a test left open
        // Reset runs first, so nothing the model holds in the tree is still open when the tree is
        // removed.
        std::filesystem::remove_all(root);
    }

    std::string Content(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(standin::ReadBytes(path, &bytes)) << path;
        return bytes;
    }

    std::string root;
};

// 0 when the call succeeded, else the last error it left.
DWORD ErrorOf(const std::function<BOOL()>& call) {
    // A marker is set first. A failing call that sets no error of its own returns the marker,
    // which matches none of the expected codes, while a success returns 0 whatever the error is.
    SetLastError(0xDEADu);
    return call() ? 0 : GetLastError();
}

// What GetFileAttributesA says of a path: its attributes, or the error.
struct Lookup {
    DWORD attributes;
    DWORD error;
    bool operator==(const Lookup& other) const {
        return attributes == other.attributes && error == other.error;
    }
};
std::ostream& operator<<(std::ostream& out, const Lookup& lookup) {
    return out << "attributes 0x" << std::hex << lookup.attributes << " error " << std::dec
               << lookup.error;
}
Lookup Attributes(const std::string& path) {
    // Cleared so that a failure leaving no error reports 0 rather than a code left over from
    // earlier. On success the error is not read, and the Lookup holds 0.
    SetLastError(0);
    DWORD attributes = GetFileAttributesA(path.c_str());
    return {attributes, attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0};
}
Lookup Found(DWORD attributes) { return {attributes, 0}; }

std::vector<std::pair<std::string, DWORD>> Enumerate(const std::string& pattern) {
    std::vector<std::pair<std::string, DWORD>> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return entries;
    }
    do {
        entries.push_back({data.cFileName, data.dwFileAttributes});
    } while (FindNextFileA(find, &data));
    // The loop stops on the first FindNextFileA failure. This checks that the failure was the end
    // of the listing and not another error, and the close brings the handle count back down.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return entries;
}

// ---- Paths -----------------------------------------------------------------------------------

// How paths resolve, how long they may be, sharing, dispositions, the current directory, the
// registry and mutexes are platform facts (tests/platform_facts/), checked on the stand-in by
// platform_facts_test and under Wine. What stays here is the model's own: its controls, the
// host files behind it, its handle and key counts.

TEST_F(StandinPlatform, HostPathResolvesAsTheModelDoes) {
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\Inst.ini", "x"));
    standin::SetCurrentDir("C:\\Game");
    // The lookup ignores case, but the host path keeps the case the file was written with. A
    // relative name resolves against the current directory, and on the host the path is the root,
    // then the drive letter, then the Windows path with forward slashes.
    EXPECT_EQ(standin::HostPath("c:\\GAME\\inst.ini"), root + "/C/Game/Inst.ini");
    EXPECT_EQ(standin::HostPath("Inst.ini"), root + "/C/Game/Inst.ini");
    // 303 characters is more than MAX_PATH (260), so no host path is given.
    EXPECT_EQ(standin::HostPath("C:\\" + std::string(300, 'a')), "") << "too long";
}

TEST_F(StandinPlatform, ShiftJisNamesRoundTripThroughTheHostAndEnumeration) {
    const std::string folder = "C:\\" + kSoft;
    ASSERT_TRUE(standin::MakeFolder(folder));
    // The host sees the folder as ソフト, not as the raw Shift-JIS bytes. Names are therefore
    // converted on the way out and, for the entries made on the host below, converted back during
    // enumeration.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/C/ソフト"));
    HANDLE file = CreateFileA((folder + "\\" + kHyo + ".sd").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/C/ソフト/表.sd"));
    std::ofstream(root + "/C/ソフト/ア.txt") << "made on the host";
    std::filesystem::create_directory(root + "/C/ソフト/sub");

    auto entries = Enumerate(folder + "\\*.*");
    // The listing holds "." and ".." plus three entries. The first two come first; the rest are
    // sorted on both sides because their order is not fixed here.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("."), kFolder));
    EXPECT_EQ(entries[1], std::make_pair(std::string(".."), kFolder));
    std::vector<std::pair<std::string, DWORD>> rest(entries.begin() + 2, entries.end());
    std::sort(rest.begin(), rest.end());
    std::vector<std::pair<std::string, DWORD>> want = {
        {"sub", kFolder}, {kA + ".txt", kFile}, {kHyo + ".sd", kFile}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rest, want);
}

TEST_F(StandinPlatform, FindHandlesAreCountedUntilFindClose) {
    ASSERT_TRUE(standin::WriteBytes("C:\\Saves\\a.sd", "x"));
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA("C:\\Saves\\*.txt", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(standin::OpenHandleCount(), 0) << "a failed find holds nothing";
    HANDLE find = FindFirstFileA("C:\\Saves\\*.*", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_NE(find, nullptr);
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    // CloseHandle does not close a find handle, which stays counted. Only FindClose releases it,
    // and a second FindClose on it reports ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(find));
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    EXPECT_EQ(ErrorOf([&] { return FindClose(find); }), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---- Attributes, sharing, copies ---------------------------------------------------------

// Another program's holds are not the updater's handles, and go with ReleaseFile.
TEST_F(StandinPlatform, HeldFilesAreNotTheUpdatersHandles) {
    const std::string file = "C:\\Game\\pac\\bn.tvp";
    ASSERT_TRUE(standin::WriteBytes(file, "old"));
    // A successful hold returns a positive id. The mapped hold asks for no sharing against a first
    // hold that shares nothing, so it gets 0. Holds are not counted as the updater's handles, and
    // the refused delete leaves the snapshot unchanged.
    int hold = standin::HoldFile(file, GENERIC_READ, 0);
    int mapped = standin::HoldMappedFile(file, GENERIC_READ, 0);
    ASSERT_GT(hold, 0);
    EXPECT_EQ(mapped, 0) << "the first hold shares nothing";
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    auto before = standin::Snapshot();
    EXPECT_EQ(ErrorOf([&] { return DeleteFileA(file.c_str()); }),
              static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(standin::Snapshot(), before);
    standin::ReleaseFile(hold);
    EXPECT_EQ(ErrorOf([&] { return DeleteFileA(file.c_str()); }), 0u);
}

TEST_F(StandinPlatform, LastWriteTimeControls) {
    // The time is compared exactly after the round trip, so any rounding of the stored value would
    // show.
    const long long kTime = 132223968001234567LL;
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\inst.ini", "bytes"));
    EXPECT_TRUE(standin::SetLastWriteTime("C:\\Game\\inst.ini", kTime));
    EXPECT_EQ(standin::LastWriteTime("c:\\game\\INST.INI"), kTime);
    EXPECT_EQ(standin::LastWriteTime("C:\\Game\\none.ini"), -1);
    EXPECT_FALSE(standin::SetLastWriteTime("C:\\Game\\none.ini", kTime));
}

TEST_F(StandinPlatform, CopyFileAReplacesInPlaceAndCopiesAttributes) {
    const std::string source = "C:\\data\\inst.ini";
    ASSERT_TRUE(standin::WriteBytes(source, "new bytes"));
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\inst.ini", "old content, longer"));
    ASSERT_TRUE(standin::MakeFolder("C:\\Game\\pac"));
    // A host descriptor on the old file sees the new bytes only if the copy wrote in place.
    std::ifstream old(standin::HostPath("C:\\Game\\inst.ini"));
    ASSERT_TRUE(old.is_open());

    EXPECT_EQ(ErrorOf([&] { return CopyFileA(source.c_str(), "c:\\game\\INST.INI", FALSE); }), 0u);
    EXPECT_EQ(Content("C:\\Game\\inst.ini"), "new bytes");
    // The destination takes the source's hidden bit, with the archive bit added.
    EXPECT_EQ(Attributes("C:\\Game\\inst.ini"),
              Found(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // The old file held 19 bytes and the new content is 9. Reading exactly "new bytes" through the
    // descriptor opened before the copy shows that the same file was truncated and rewritten.
    std::string seen((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "new bytes") << "the destination is rewritten, not replaced";

    // The rows run in order after the copy above. A new destination with failIfExists succeeds, an
    // existing one is refused, and a folder at either end gives ERROR_ACCESS_DENIED.
    struct Row {
        std::string from;
        std::string to;
        BOOL failIfExists;
        DWORD error;
    } rows[] = {
        {source, "C:\\Game\\new.ini", TRUE, 0},
        {source, "C:\\Game\\inst.ini", TRUE, ERROR_FILE_EXISTS},
        {source, "C:\\Game\\pac", FALSE, ERROR_ACCESS_DENIED},
        {source, "C:\\Nowhere\\inst.ini", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\data\\missing.ini", "C:\\Game\\x.ini", FALSE, ERROR_FILE_NOT_FOUND},
        {"C:\\data", "C:\\Game\\x.ini", FALSE, ERROR_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            ErrorOf([&] { return CopyFileA(row.from.c_str(), row.to.c_str(), row.failIfExists); }),
            row.error)
            << row.from << " -> " << row.to;
    }
}

TEST_F(StandinPlatform, ACopyCanStopPartway) {
    ASSERT_TRUE(standin::WriteBytes("C:\\data\\bn.tvp", "0123456789"));
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\bn.tvp", "old old old old"));
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\other.tvp", "other"));
    // The fault matches its destination regardless of case and fires only on the next copy to it.
    // That copy reports ERROR_DISK_FULL and leaves just the first 4 bytes, "0123", with the old
    // content gone; the copy after it runs whole.
    standin::FailCopyPartway("c:\\GAME\\bn.tvp", 4);
    // Another destination is not affected, and the fault waits for its own.
    EXPECT_EQ(ErrorOf([] { return CopyFileA("C:\\data\\bn.tvp", "C:\\Game\\other.tvp", FALSE); }),
              0u);
    EXPECT_EQ(ErrorOf([] { return CopyFileA("C:\\data\\bn.tvp", "C:\\Game\\bn.tvp", FALSE); }),
              static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(Content("C:\\Game\\bn.tvp"), "0123");
    EXPECT_EQ(ErrorOf([] { return CopyFileA("C:\\data\\bn.tvp", "C:\\Game\\bn.tvp", FALSE); }), 0u);
    EXPECT_EQ(Content("C:\\Game\\bn.tvp"), "0123456789");
}

TEST_F(StandinPlatform, FileHandlesAreCountedUntilClosed) {
    // The file is opened with no sharing, so the second open is refused and adds no handle.
    // Closing the file twice reports ERROR_INVALID_HANDLE.
    HANDLE file = CreateFileA("C:\\f.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(standin::OpenHandleCount(), 1);
    EXPECT_EQ(CreateFileA("C:\\f.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(standin::OpenHandleCount(), 1) << "a refused open holds nothing";
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    EXPECT_EQ(ErrorOf([&] { return CloseHandle(file); }), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---- Registry --------------------------------------------------------------------------------

TEST_F(StandinPlatform, OpenKeysAreCountedUntilClosed) {
    standin::RegCreateKey(HKEY_CURRENT_USER, "Software\\MORVALE\\velmira");
    HKEY key = nullptr;
    HKEY missing = nullptr;
    // Only the open that succeeded is counted; the failed open of a missing subkey adds nothing.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(key, "nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(standin::OpenKeyCount(), 1);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(standin::OpenKeyCount(), 0);
}

// ---- Named objects, windows, boxes, folders, heap ----------------------------------------

// ObjectExists sees every holder, the updater's handles and other programs' objects alike.
TEST_F(StandinPlatform, NamedObjectsExistWhileAnyoneHoldsThem) {
    // Two opens of one name give two counted handles, and the object lasts until the last of them
    // is closed. HoldMutex and HoldEvent make objects held by other programs: ObjectExists sees
    // them, but they are not counted.
    HANDLE first = CreateMutexA(nullptr, FALSE, "m");
    HANDLE second = CreateMutexA(nullptr, FALSE, "m");
    EXPECT_EQ(standin::OpenHandleCount(), 2);
    CloseHandle(first);
    EXPECT_TRUE(standin::ObjectExists("m"));
    CloseHandle(second);
    EXPECT_FALSE(standin::ObjectExists("m")) << "gone with its last handle";
    int held = standin::HoldMutex("game");
    int event = standin::HoldEvent("event");
    EXPECT_TRUE(standin::ObjectExists("game"));
    EXPECT_TRUE(standin::ObjectExists("event"));
    EXPECT_EQ(standin::OpenHandleCount(), 0) << "other programs' objects are not the updater's";
    standin::ReleaseObject(held);
    standin::ReleaseObject(event);
    EXPECT_FALSE(standin::ObjectExists("game"));
    EXPECT_FALSE(standin::ObjectExists("event"));
}

TEST_F(StandinPlatform, FindWindowAMatchesTheClassWithoutCase) {
    int window = standin::OpenWindow("d::" + kA + ":velmira.exe", "Velmira");
    struct Row {
        std::string className;
        const char* title;
        bool found;
    } rows[] = {
        {"d::" + kA + ":velmira.exe", nullptr, true},
        {"D::" + kA + ":VELMIRA.EXE", nullptr, true},
        {"d::" + kDi + ":velmira.exe", nullptr, false},
        {"d::" + kA + ":velmira.exe", "velmira", true},
        {"d::" + kA + ":velmira.exe", "Other", false},
    };
    for (const Row& row : rows) {
        // The marker shows that FindWindowA sets the last error to 0 when nothing matches. The
        // rows show that the class and the title are both matched without ASCII case, but kDi's
        // trail byte is not folded to kA's.
        SetLastError(0xDEADu);
        HWND found = FindWindowA(row.className.c_str(), row.title);
        EXPECT_EQ(found != nullptr, row.found) << row.className;
        if (!row.found) {
            EXPECT_EQ(GetLastError(), 0u) << row.className;
        }
    }
    standin::CloseWindow(window);
    EXPECT_EQ(FindWindowA(("d::" + kA + ":velmira.exe").c_str(), nullptr), nullptr);
}

// This is global so that the hook, a lambda with no captures, can reach it.
std::vector<std::string> hookedCaptions;

TEST_F(StandinPlatform, MessageBoxesAreRecordedAndAnsweredFromTheScript) {
    hookedCaptions.clear();
    standin::SetBoxHook([](const standin::Box& box) { hookedCaptions.push_back(box.caption); });
    // Answers are used in order: the first box gets IDNO, and the second gets 0, which makes it
    // fail to show. Once the script is used up, each box gets its first button: IDOK, IDYES and
    // IDOK. Every box is recorded, the failed one with result 0, but the hook sees only the four
    // that were shown.
    standin::ScriptAnswers({IDNO, 0});
    const std::string caption = "\x83\x47\x83\x89\x81\x5B";  // エラー
    const std::string text = "line one\nline " + kSoft;
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "first", MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "fails", "second", MB_OK), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "t", caption.c_str(), MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "fourth", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "fifth", MB_OKCANCEL), IDOK);
    const auto& boxes = standin::Boxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].result, IDNO);
    EXPECT_EQ(boxes[1].result, 0);
    EXPECT_EQ(boxes[2].caption, caption);
    std::vector<std::string> shown = {"first", caption, "fourth", "fifth"};
    EXPECT_EQ(hookedCaptions, shown) << "a box that failed to show was never up";
}

TEST_F(StandinPlatform, SpecialFoldersAreSetOrFail) {
    char buffer[MAX_PATH];
    memset(buffer, '#', sizeof buffer);
    // Before any folder is set, the call fails and leaves the buffer as it was.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(buffer[0], '#');
    // 3 + 256 = 259 characters, plus the terminator, fill all 260 bytes of MAX_PATH exactly.
    const std::string longest = "C:\\" + std::string(MAX_PATH - 4, 'p');
    standin::SetSpecialFolder(CSIDL_APPDATA, longest.c_str());
    standin::SetSpecialFolder(CSIDL_PERSONAL, "C:\\Users\\A\\Documents");
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::string(buffer), longest);
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, FALSE));
    EXPECT_STREQ(buffer, "C:\\Users\\A\\Documents");
    // Clearing with nullptr makes the lookup fail again, and the failed call leaves the previous
    // path in the buffer.
    standin::SetSpecialFolder(CSIDL_PERSONAL, nullptr);
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, FALSE));
    EXPECT_STREQ(buffer, "C:\\Users\\A\\Documents");
}

TEST_F(StandinPlatform, HeapBlocksAreCounted) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    // A zero-byte block still gives a non-null pointer and counts as a block, so 2 blocks hold 64
    // bytes. A second free of the same block is refused, and freeing null succeeds without
    // changing the counts.
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::count(zeroed, zeroed + 64, 0), 64);
    EXPECT_EQ(standin::HeapBlocksOutstanding(), 2);
    EXPECT_EQ(standin::HeapBytesOutstanding(), 64);
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_EQ(ErrorOf([&] { return HeapFree(heap, 0, zeroed); }),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER))
        << "a second free is caught";
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(standin::HeapBlocksOutstanding(), 0);
}

// ---- Faults, snapshot, reset ---------------------------------------------------------------

TEST_F(StandinPlatform, FaultsFailExactlyTheChosenCalls) {
    // FailCallNumber counts calls to any function, while FailFunction counts only calls to the
    // named one. Passing true keeps the calls failing from that one on, and a count of 0 removes
    // the fault. Reset before each row clears the faults and the call log but keeps C:\f, and the
    // log records failed calls as well.
    ASSERT_TRUE(standin::WriteBytes("C:\\f", "x"));
    struct Row {
        const char* situation;
        std::function<void()> arrange;
        std::vector<bool> fails;  // of four calls in a row
    } rows[] = {
        {"call 2 only", [] { standin::FailCallNumber(2, false); }, {false, true, false, false}},
        {"call 2 onwards", [] { standin::FailCallNumber(2, true); }, {false, true, true, true}},
        {"third of the function",
         [] { standin::FailFunction("GetFileAttributesA", 3, false); },
         {false, false, true, false}},
        {"third onwards",
         [] { standin::FailFunction("GetFileAttributesA", 3, true); },
         {false, false, true, true}},
        {"another function",
         [] { standin::FailFunction("DeleteFileA", 1, true); },
         {false, false, false, false}},
        {"removed again",
         [] {
             standin::FailFunction("GetFileAttributesA", 1, true);
             standin::FailFunction("GetFileAttributesA", 0, false);
         },
         {false, false, false, false}},
    };
    for (const Row& row : rows) {
        standin::Reset(root);
        row.arrange();
        std::vector<bool> fails;
        for (int i = 0; i < 4; ++i) {
            fails.push_back(GetFileAttributesA("C:\\f") == INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_EQ(fails, row.fails) << row.situation;
        EXPECT_EQ(standin::CallLog(), std::vector<std::string>(4, "GetFileAttributesA"))
            << row.situation;
    }
    EXPECT_TRUE(standin::Exists("C:\\f")) << "Reset keeps the disk";
}

// What each call was given stays beside it, failed calls included, flags the stand-in does not
// model among them.
TEST_F(StandinPlatform, CallDetailsKeepWhatEachCallWasGiven) {
    // Flags appear in hex as given: MOVEFILE_REPLACE_EXISTING (0x1) with MOVEFILE_WRITE_THROUGH
    // (0x8) makes 0x9, and CSIDL_APPDATA is 0x1A. CreateFileA's entry lists access, sharing,
    // disposition and flags, down to FILE_FLAG_WRITE_THROUGH at 0x80000000. The refused move and
    // the folder lookup with no folder set are recorded all the same, and so is GetLastError.
    standin::FailFunction("MoveFileExA", 1, false);
    EXPECT_FALSE(MoveFileExA("C:\\a", "C:\\b", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "Global\\x");
    GetLastError();
    char folder[MAX_PATH];
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, TRUE);
    HANDLE file = CreateFileA("C:\\f", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_WRITE_THROUGH, nullptr);
    std::vector<std::string> want = {"MoveFileExA C:\\a C:\\b 0x9", "CreateMutexA Global\\x 0x1",
                                     "GetLastError", "SHGetSpecialFolderPathA 0x1A 0x1",
                                     "CreateFileA C:\\f 0x40000000 0x1 0x2 0x80000000"};
    EXPECT_EQ(standin::CallDetails(), want);
    EXPECT_EQ(standin::CallDetails().size(), standin::CallLog().size());
    CloseHandle(file);
    CloseHandle(mutex);
}

TEST_F(StandinPlatform, AFailingCallReturnsTheFailureValueAndDoesNothing) {
    // Each row makes only the next call to its function fail, checks that the failure value came
    // back with nothing changed, then removes the fault. The rows share key, buffer and data by
    // reference. The last log entry must be GetLastError, so reading the error is itself logged.
    ASSERT_TRUE(standin::WriteBytes("C:\\f", "x"));
    standin::RegCreateKey(HKEY_CURRENT_USER, "Software");
    standin::SetSpecialFolder(CSIDL_APPDATA, "C:\\AppData");
    HKEY key = nullptr;
    char buffer[MAX_PATH] = "untouched";
    WIN32_FIND_DATAA data;
    struct Row {
        const char* function;
        std::function<bool()> failedQuietly;  // the failure value came back
    } rows[] = {
        {"CreateFileA",
         [] {
             return CreateFileA("C:\\new", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) ==
                        INVALID_HANDLE_VALUE &&
                    !standin::Exists("C:\\new");
         }},
        {"DeleteFileA", [] { return !DeleteFileA("C:\\f") && standin::Exists("C:\\f"); }},
        {"CopyFileA",
         [] { return !CopyFileA("C:\\f", "C:\\g", FALSE) && !standin::Exists("C:\\g"); }},
        {"MoveFileExA",
         [] { return !MoveFileExA("C:\\f", "C:\\g", 0) && standin::Exists("C:\\f"); }},
        {"SetFileAttributesA",
         [] {
             // The readonly bit was not applied: the file still reports only the archive bit.
             return !SetFileAttributesA("C:\\f", FILE_ATTRIBUTE_READONLY) &&
                    GetFileAttributesA("C:\\f") == kFile;
         }},
        {"GetFileAttributesA",
         [] { return GetFileAttributesA("C:\\f") == INVALID_FILE_ATTRIBUTES; }},
        {"FindFirstFileA", [&] { return FindFirstFileA("C:\\*", &data) == INVALID_HANDLE_VALUE; }},
        {"GetCurrentDirectoryA", [&] { return GetCurrentDirectoryA(sizeof buffer, buffer) == 0; }},
        {"SetCurrentDirectoryA", [] { return !SetCurrentDirectoryA("C:\\"); }},
        {"RegOpenKeyExA",
         [&] {
             return RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) !=
                        ERROR_SUCCESS &&
                    key == nullptr && standin::OpenKeyCount() == 0;
         }},
        {"CreateMutexA",
         [] {
             return CreateMutexA(nullptr, FALSE, "m") == nullptr && !standin::ObjectExists("m");
         }},
        {"FindWindowA", [] { return FindWindowA("c", nullptr) == nullptr; }},
        {"MessageBoxA",
         [] { return MessageBoxA(nullptr, "t", "c", MB_OK) == 0 && standin::Boxes().empty(); }},
        {"SHGetSpecialFolderPathA",
         [&] {
             return !SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE) &&
                    std::string(buffer) == "untouched";
         }},
        {"HeapAlloc",
         [] {
             return HeapAlloc(GetProcessHeap(), 0, 8) == nullptr &&
                    standin::HeapBlocksOutstanding() == 0;
         }},
        {"GetProcessHeap", [] { return GetProcessHeap() == nullptr; }},
    };
    for (const Row& row : rows) {
        standin::FailFunction(row.function, 1, false);
        SetLastError(0);
        EXPECT_TRUE(row.failedQuietly()) << row.function;
        EXPECT_NE(GetLastError(), 0u) << row.function << " leaves an error";
        ASSERT_EQ(standin::CallLog().back(), "GetLastError");
        standin::FailFunction(row.function, 0, false);
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);

    // GetLastError itself never fails, even when every call from now on should.
    standin::FailCallNumber(1, true);
    // Every call from here on is set to fail, yet SetLastError and GetLastError still work, and
    // 1234 reads back twice.
    SetLastError(1234);
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(StandinPlatform, SnapshotListsEveryEntryByWindowsPath) {
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\inst.ini", "ini"));
    // The snapshot below lists this folder and file by the names the host gives them.
    ASSERT_TRUE(standin::WriteBytes("C:\\" + kSoft + "\\" + kHyo, "sjis"));
    ASSERT_TRUE(standin::MakeFolder("D:\\Empty"));
    ASSERT_TRUE(SetFileAttributesA("C:\\Game\\inst.ini", FILE_ATTRIBUTE_READONLY));
    std::ofstream(root + "/scratch.txt") << "not on any drive";
    // Entries are compared position by position, so this is the order Snapshot gives. Folders end
    // in '/' with no content. scratch.txt lies outside any drive and is not listed, while the
    // empty D:\Empty is.
    std::vector<std::pair<std::string, standin::Entry>> want = {
        {"C:\\Game/", {"", kFolder}},   {"C:\\Game\\inst.ini", {"ini", FILE_ATTRIBUTE_READONLY}},
        {"C:\\ソフト/", {"", kFolder}}, {"C:\\ソフト\\表", {"sjis", kFile}},
        {"D:\\Empty/", {"", kFolder}},
    };
    auto snapshot = standin::Snapshot();
    ASSERT_EQ(snapshot.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(snapshot[i].first, want[i].first);
        EXPECT_EQ(snapshot[i].second.content, want[i].second.content) << want[i].first;
        EXPECT_EQ(snapshot[i].second.attributes, want[i].second.attributes) << want[i].first;
    }
}

TEST_F(StandinPlatform, ResetForgetsEverythingButTheDisk) {
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\f", "x"));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Game"));
    HANDLE file = CreateFileA("f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // This hold shares only reading, so it would block the delete at the end until Reset releases
    // it.
    ASSERT_GT(standin::HoldFile("C:\\Game\\f", 0, FILE_SHARE_READ), 0);
    ASSERT_NE(CreateMutexA(nullptr, FALSE, "m"), nullptr);
    standin::RegCreateKey(HKEY_CURRENT_USER, "Software");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    standin::OpenWindow("w", "");
    standin::ScriptAnswers({IDNO});
    MessageBoxA(nullptr, "t", "c", MB_YESNO);
    standin::SetSpecialFolder(CSIDL_APPDATA, "C:\\AppData");
    ASSERT_NE(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    standin::FailFunction("GetFileAttributesA", 1, true);

    // Reset clears everything set up above (log, boxes, handles, keys, heap blocks, objects,
    // windows, folders, faults, script and current directory) but not the files.
    standin::Reset(root);
    EXPECT_TRUE(standin::CallLog().empty());
    EXPECT_TRUE(standin::Boxes().empty());
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    EXPECT_EQ(standin::OpenKeyCount(), 0);
    EXPECT_EQ(standin::HeapBlocksOutstanding(), 0);
    EXPECT_FALSE(standin::ObjectExists("m"));
    EXPECT_EQ(FindWindowA("w", nullptr), nullptr);
    char buffer[MAX_PATH];
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE));
    // The current directory is now 3 characters long, no longer the 7 of C:\Game.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &again),
              ERROR_FILE_NOT_FOUND);
    // The script that answered IDNO is gone, so the box gets its first button.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDYES);
    // The disk stays, and its file is no longer held.
    EXPECT_EQ(ErrorOf([] { return DeleteFileA("C:\\Game\\f"); }), 0u);
}

}  // namespace
