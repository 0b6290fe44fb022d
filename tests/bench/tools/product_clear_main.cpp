// bench_product_clear: the updater's own way of clearing saves (ListFiles, unsorted, then one
// DeleteFileA per result) in a plain console program, timed inside the process. Set against
// bench_floor clear and against the updater, it tells the cost of the listing code from the
// cost of running inside the updater's process.
//   bench_product_clear OUT FOLDER
// Writes "us N", "files N", "list_us N" and "delete_us N" to OUT. Exit code 0 only when the
// listing worked and every listed file was deleted; 1 when a listed file stayed, 3 when the
// listing failed, 4 when OUT cannot be written (each but 1 said on stderr).
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "micros.h"
#include "util/file_list.h"

namespace {

// As many as the updater deletes at most.
const int kMaxResults = 8192;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strlen(argv[2]) >= static_cast<size_t>(kFileListRootSize)) {
        std::fprintf(stderr, "usage: bench_product_clear OUT FOLDER\n");
        return 2;
    }
    FileListRequest request;
    std::memset(&request, 0, sizeof request);
    std::strcpy(request.root, argv[2]);
    std::strcpy(request.filters[0], ".sd");
    request.filterCount = 1;
    request.maxResults = kMaxResults;
    request.sortResults = 0;

    LARGE_INTEGER start, listed, end;
    QueryPerformanceCounter(&start);
    int listCode = ListFiles(request);
    if (listCode != 0) {
        // Said apart from a failed delete, which the bench reports by the count.
        std::fprintf(stderr, "bench_product_clear: ListFiles failed (%d), error %lu\n", listCode,
                     static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    QueryPerformanceCounter(&listed);
    int deleted = 0;
    for (int32_t i = 0; i < request.resultCount; ++i) {
        if (DeleteFileA(request.results[i]))
            ++deleted;
    }
    QueryPerformanceCounter(&end);
    bool ok = deleted == request.resultCount;
    ReleaseFileList(request);

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "bench_product_clear: cannot write %s\n", argv[1]);
        return 4;
    }
    std::fprintf(out, "us %lld\nfiles %d\nlist_us %lld\ndelete_us %lld\n", Micros(start, end),
                 deleted, Micros(start, listed), Micros(listed, end));
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
