// bench_floor: the least work the platform needs for what the updater does, timed inside the
// process so that Wine's process start-up is not counted.
//   bench_floor copy OUT SRC DST [SRC DST]...     one CopyFileA per pair
//   bench_floor durable OUT SRC DST [SRC DST]...  per pair: copy to a new temporary beside DST,
//                                                 flush it, rename it over DST (write-through)
//   bench_floor clear OUT FOLDER                  list FOLDER with FindFirstFileA/FindNextFileA,
//                                                 then DeleteFileA each file ending in ".sd"
// Writes "us N" and "files N" to OUT, for durable also the time of each kind of step
// ("copy_us", "flush_us", "rename_us"). Exit code 0 only when every step succeeded.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "micros.h"

namespace {

const char kTemporaryName[] = "~bench_floor.tmp";

// Time spent in each kind of step of the durable copies, summed over the files.
struct StepTimes {
    long long copy = 0, flush = 0, rename = 0;
};

// Adds the time since `*mark` to `*total` and moves the mark on.
void Lap(LARGE_INTEGER* mark, long long* total) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    *total += Micros(*mark, now);
    *mark = now;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Flush(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = FlushFileBuffers(file) != FALSE;
    CloseHandle(file);
    return flushed;
}

bool DurableCopy(const std::string& source, const std::string& destination, StepTimes* times) {
    std::string temporary = FolderOf(destination) + kTemporaryName;
    LARGE_INTEGER mark;
    QueryPerformanceCounter(&mark);
    if (!CopyFileA(source.c_str(), temporary.c_str(), TRUE))
        return false;
    Lap(&mark, &times->copy);
    if (!Flush(temporary))
        return false;
    Lap(&mark, &times->flush);
    if (!MoveFileExA(temporary.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    Lap(&mark, &times->rename);
    return true;
}

bool EndsWithSd(const char* name) {
    size_t n = std::strlen(name);
    return n >= 3 && lstrcmpiA(name + n - 3, ".sd") == 0;
}

// Lists first and deletes afterwards, as the updater does.
int ClearSaves(const std::string& folder, bool* ok) {
    std::string prefix = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((prefix + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        *ok = false;
        return 0;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && EndsWithSd(entry.cFileName))
            names.push_back(prefix + entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    int deleted = 0;
    for (const std::string& name : names) {
        if (DeleteFileA(name.c_str()))
            ++deleted;
        else
            *ok = false;
    }
    return deleted;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_floor copy|durable OUT SRC DST [SRC DST]...\n"
                 "       bench_floor clear OUT FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    std::string command = argv[1];
    bool pairs = command == "copy" || command == "durable";
    if (pairs ? (argc - 3) % 2 != 0 : command != "clear" || argc != 4)
        return Usage();

    bool ok = true;
    int files = 0;
    StepTimes steps;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    if (command == "clear") {
        files = ClearSaves(argv[3], &ok);
    } else {
        for (int i = 3; i + 1 < argc; i += 2, ++files) {
            bool copied = command == "copy" ? CopyFileA(argv[i], argv[i + 1], FALSE) != FALSE
                                            : DurableCopy(argv[i], argv[i + 1], &steps);
            if (!copied)
                ok = false;
        }
    }
    QueryPerformanceCounter(&end);

    FILE* out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    std::fprintf(out, "us %lld\nfiles %d\n", Micros(start, end), files);
    if (command == "durable")
        std::fprintf(out, "copy_us %lld\nflush_us %lld\nrename_us %lld\n", steps.copy, steps.flush,
                     steps.rename);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
