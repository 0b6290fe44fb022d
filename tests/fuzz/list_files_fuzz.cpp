// ListFiles over folders of generated names: Shift-JIS, long, odd case, many, with sub-folders.
// Input: flags (sort, a root ending in a separator, a relative root), the most results, the
// filters in use (a count from -2 to 17 over a pool and one raw 8-byte field), the length of
// the root, then the names, one a line; a name starting with 0x01 is made a folder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/standin/control.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/sjis_model.h"
#include "util/file_list.h"

namespace {

const char* const kFilterPool[] = {".sd", ".SD", "", "d", "\x83\x41", ".sdx", ".bak"};
const size_t kPoolSize = sizeof kFilterPool / sizeof kFilterPool[0];

std::string Filter(const FileListRequest& request, int i) {
    return std::string(request.filters[i], strnlen(request.filters[i], kFileListFilterSize));
}

// What the listing must give, from the platform's own enumeration of the folder.
std::vector<std::string> Expected(const FileListRequest& request, const std::string& root) {
    const std::string prefix = root + "\\";
    std::string visible = prefix;
    if (prefix[0] == '.' && (prefix[1] == '/' || prefix[1] == '\\')) {
        visible = prefix.substr(2);
    }
    std::vector<std::string> paths;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((prefix + "*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return paths;
    }
    const int filters = std::min<int>(request.filterCount, kFileListMaxFilters);
    bool more = true;
    for (; more; more = FindNextFileA(find, &entry) != FALSE) {
        std::string name = entry.cFileName;
        if (name == "." || name == ".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        bool accepted = false;
        for (int i = 0; i < filters && !accepted; ++i) {
            accepted = sjis_model::EndsWithNoCase(name, Filter(request, i));
        }
        if (!accepted) {
            continue;
        }
        if (static_cast<int32_t>(paths.size()) >= request.maxResults) {
            break;
        }
        std::string path = visible + name;
        if (path.size() < kFileListResultSize) {  // a longer one is left out, never cut short
            paths.push_back(sjis_model::ReplaceChar(sjis_model::LowerAscii(path), '/', '\\'));
        }
    }
    FindClose(find);
    if (request.sortResults != 0) {
        std::sort(paths.begin(), paths.end());  // char_traits<char> orders bytes as unsigned
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 + kFileListFilterSize) {
        return 0;
    }
    const uint8_t flags = data[0];
    FileListRequest request;
    memset(&request, 0, sizeof request);
    request.sortResults = flags & 1;
    request.maxResults = data[1] % 40;
    request.filterCount = static_cast<int8_t>(data[2] % 20 - 2);
    for (int i = 0; i < kFileListMaxFilters; ++i) {
        const char* pooled = kFilterPool[(data[3] + i) % kPoolSize];
        memcpy(request.filters[i], pooled, strlen(pooled));
    }
    memcpy(request.filters[data[3] % kFileListMaxFilters], data + 4, kFileListFilterSize);

    // A root of up to 260 bytes, in folders short enough for the host.
    std::string folder = "C:\\r";
    for (size_t left = data[4 + kFileListFilterSize] + 2u; folder.size() < 260 && left > 0;
         --left) {
        folder += folder.size() % 50 == 0 ? '\\' : 'R';
    }
    FreshWorld(true);
    standin::MakeFolder(folder);
    standin::SetCurrentDir(folder);
    std::string root = (flags & 4) ? std::string(".") : folder;
    if ((flags & 2) && root.size() < kFileListRootSize - 1) {
        root += "\\";
    }

    std::string names = Bytes(data + 5 + kFileListFilterSize, size - 5 - kFileListFilterSize);
    size_t count = 0;
    for (size_t start = 0; start <= names.size() && count < 300; ++count) {
        size_t end = std::min(names.find('\n', start), names.size());
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name.find('\0') != std::string::npos) {
            continue;
        }
        if (name[0] == '\x01') {
            standin::MakeFolder(folder + "\\" + name.substr(1));
        } else {
            standin::WriteBytes(folder + "\\" + name, "x");
        }
    }

    memcpy(request.root, root.c_str(), root.size() + 1);
    const std::vector<std::string> want = Expected(request, root);
    Require(ListFiles(request) == 0, "listing succeeds");
    Require(request.resultCount == static_cast<int32_t>(want.size()), "the number of results");
    for (int32_t i = 0; i < request.resultCount; ++i) {
        Require(want[i] == request.results[i], "each result");
    }
    for (int32_t i = request.resultCount; i < request.maxResults; ++i) {
        Require(request.results[i] == nullptr, "empty entries past the results");
    }
    ReleaseFileList(request);
    Require(standin::OpenHandleCount() == 0, "the enumeration closed");
    Require(standin::HeapBlocksOutstanding() == 0, "no heap block left");
    return 0;
}
