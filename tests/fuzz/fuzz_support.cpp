#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/standin/control.h"

namespace {

std::string MakeRoot() {
    // A folder under /dev/shm is tried first, with /tmp as the fallback.
    char inMemory[] = "/dev/shm/tavrin-fuzz-XXXXXX";
    char onDisk[] = "/tmp/tavrin-fuzz-XXXXXX";
    const char* made = mkdtemp(inMemory);
    if (made == nullptr) {
        made = mkdtemp(onDisk);
    }
    if (made == nullptr) {
        perror("mkdtemp");
        abort();
    }
    std::string root = made;
    // The folder goes with the process, however the fuzzer ends.
    static std::string removeAtExit;
    removeAtExit = root;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
    return root;
}

}  // namespace

void Require(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "finding: %s\n", what);
        abort();
    }
}

void FreshWorld(bool clearDisk) {
    // Made on the first call only, so every input in the process shares this root.
    static const std::string root = MakeRoot();
    if (clearDisk) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        std::filesystem::create_directory(root);
    }
    standin::Reset(root);
}

std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

char* ExactCopy(const std::string& text) {
    char* copy = new char[text.size() + 1];
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
