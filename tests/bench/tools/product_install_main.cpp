// bench_product_install: the updater's own replacement of game files (ReplaceFileAtomically:
// a new temporary beside the destination, the bytes copied and flushed, one rename) in a plain
// console program, timed inside the process. Set against bench_floor durable and against the
// updater, it tells the cost of the replacement code from the cost of running in the updater.
// Built for the bench's own package: the pairs come in the order of the package's files, and
// each is checked against that file's digests as the updater checks it.
//   bench_product_install OUT SRC DST [SRC DST]...
// Writes "us N" and "files N" to OUT. Exit code 0 only when every file was replaced.
#include <windows.h>

#include <cstdio>

#include "app/file_replace.h"
#include "micros.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0 || (argc - 2) / 2 > static_cast<int>(kPackageFileCount)) {
        std::fprintf(stderr, "usage: bench_product_install OUT SRC DST [SRC DST]...\n");
        return 2;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    int replaced = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        replaced += ReplaceFileAtomically(argv[i], argv[i + 1], ExpectedPackage[(i - 2) / 2]);
    }
    QueryPerformanceCounter(&end);

    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "us %lld\nfiles %d\n", Micros(start, end), replaced);
    return std::fclose(out) == 0 && replaced == (argc - 2) / 2 ? 0 : 1;
}
