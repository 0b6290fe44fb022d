// list_files_bench: ListFiles on the host build over folders of many files, with and without
// sorting, so the cost of the exchange sort can be set against the listing itself.
//   list_files_bench HOST_FOLDER RUNS N [N]...
// For each N, makes N files ending in ".sd" in an empty save folder of the stand-in world
// (mapped onto HOST_FOLDER), lists them RUNS times each way and prints one line:
//   files N unsorted_us MEDIAN sorted_us MEDIAN sorted_runs K
// A sorted listing that takes longer than kLongSortUs is not repeated (K is then 1): the
// quadratic sort of 65536 paths takes about a minute on the debug host build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/standin/control.h"
#include "util/file_list.h"

namespace {

const char kSaveFolder[] = "C:\\save";
const long long kLongSortUs = 5000000;

// Names in no particular order relative to their creation, as a save folder would hold them.
void MakeFiles(const std::string& hostFolder, int count) {
    std::filesystem::remove_all(hostFolder);
    std::filesystem::create_directories(hostFolder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        unsigned scrambled = static_cast<unsigned>(i) * 2654435761u;
        std::snprintf(name, sizeof name, "/save%08x.sd", scrambled);
        FILE* f = std::fopen((hostFolder + name).c_str(), "w");
        if (!f) {
            std::perror(name);
            std::exit(1);
        }
        std::fclose(f);
    }
}

long long TimeListing(int count, bool sort) {
    FileListRequest request;
    std::memset(&request, 0, sizeof request);
    std::strcpy(request.root, kSaveFolder);
    std::strcpy(request.filters[0], ".sd");
    request.filterCount = 1;
    request.maxResults = count;
    request.sortResults = sort ? 1 : 0;
    auto start = std::chrono::steady_clock::now();
    int8_t status = ListFiles(request);
    auto end = std::chrono::steady_clock::now();
    if (status != 0 || request.resultCount != count) {
        std::fprintf(stderr, "ListFiles gave %d with %d of %d files\n", status,
                     static_cast<int>(request.resultCount), count);
        std::exit(1);
    }
    ReleaseFileList(request);
    return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
}

long long Median(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: list_files_bench HOST_FOLDER RUNS N [N]...\n");
        return 2;
    }
    std::string root = argv[1];
    int runs = std::atoi(argv[2]);
    if (runs < 1)
        return 2;
    std::filesystem::create_directories(root);
    for (int a = 3; a < argc; ++a) {
        int count = std::atoi(argv[a]);
        standin::Reset(root);
        MakeFiles(standin::HostPath(kSaveFolder), count);
        std::vector<long long> unsorted, sorted;
        for (int r = 0; r < runs; ++r) {
            unsorted.push_back(TimeListing(count, false));
            if (sorted.empty() || sorted.front() <= kLongSortUs)
                sorted.push_back(TimeListing(count, true));
        }
        std::printf("files %d unsorted_us %lld sorted_us %lld sorted_runs %d\n", count,
                    Median(unsorted), Median(sorted), static_cast<int>(sorted.size()));
        std::fflush(stdout);
    }
    std::filesystem::remove_all(root);
    return 0;
}
