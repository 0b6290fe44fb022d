// e2e_fault_probe: the file calls of the updater's replacement, one after the other, in a
// folder on a file system that fails on purpose (tests/e2e/error_facts.py). Prints one line
// per call: its name and "ok", or "error" and GetLastError, and then what it left ("left" and
// the files of the folder with their sizes). Usage: e2e_fault_probe FOLDER\  (with "old" in
// it): creates "new", writes it, sets its time, flushes it, renames it over "old", opens and
// reads "old", deletes it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Report(const char* call, BOOL ok) {
    if (ok)
        std::printf("%s ok\n", call);
    else
        std::printf("%s error %lu\n", call, GetLastError());
}

void ReportLeft(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "*.*").c_str(), &entry);
    Report("find", find != INVALID_HANDLE_VALUE);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::printf("left");
    do {
        if (entry.cFileName[0] != '.')
            std::printf(" %s:%lu", entry.cFileName, entry.nFileSizeLow);
    } while (FindNextFileA(find, &entry));
    std::printf("\n");
    FindClose(find);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    const std::string fresh = folder + "new", old = folder + "old";

    HANDLE file = CreateFileA(fresh.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    Report("create", file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD put = 0;
        Report("write", WriteFile(file, "0123456789", 10, &put, nullptr) && put == 10);
        FILETIME time = {0x12345678, 0x01d5c000};
        Report("time", SetFileTime(file, nullptr, nullptr, &time));
        Report("flush", FlushFileBuffers(file));
        CloseHandle(file);
        Report("rename", MoveFileExA(fresh.c_str(), old.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
    file = CreateFileA(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Report("open", file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[64];
        DWORD got = 0;
        Report("read", ReadFile(file, buffer, sizeof buffer, &got, nullptr));
        CloseHandle(file);
    }
    Report("delete", DeleteFileA(old.c_str()));
    ReportLeft(folder);
    return 0;
}
