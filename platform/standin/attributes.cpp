// Windows attributes beside the host's entries: the host gives the folder bit, this table the
// rest. Only entries whose attributes differ from the default are kept.
#include "platform/standin/attributes.h"

#include <map>

#include "platform/standin/power_cut.h"
#include "platform/standin/reset.h"

namespace standin::internal {

namespace {

// Attribute words by host path; a path with no entry has its default bits.
std::map<std::string, DWORD> stored;

// Files default to archive, folders to no bits.
DWORD DefaultBits(bool folder) { return folder ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

bool IsBelow(const std::string& path, const std::string& folder) {
    // The '/' test keeps "a/bc" from counting as below "a/b".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

DWORD AttributesOf(const std::string& host, const struct stat& st) {
    bool folder = S_ISDIR(st.st_mode);
    auto found = stored.find(host);
    DWORD bits = found != stored.end() ? found->second : DefaultBits(folder);
    if (folder) {
        return bits | FILE_ATTRIBUTE_DIRECTORY;
    }
    // A file left with no bits reports FILE_ATTRIBUTE_NORMAL; a folder always gets the directory
    // bit on top of its own.
    return bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL;
}

DWORD AttributesOf(const std::string& host) {
    struct stat st;
    // A path the host cannot stat reads as missing.
    if (stat(host.c_str(), &st) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(host, st);
}

void StoreAttributes(const std::string& host, DWORD attributes) {
    struct stat st;
    bool folder = stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    DWORD bits = attributes & kStoredAttributes;
    // Storing the default erases the entry, so the map keeps only words that differ; a path that
    // cannot be stat'ed is judged as a file.
    if (bits == DefaultBits(folder)) {
        stored.erase(host);
    } else {
        stored[host] = bits;
    }
    RecordAttributes(host, AttributesOf(host));
}

void ForgetAttributes(const std::string& host) {
    for (auto it = stored.begin(); it != stored.end();) {
        if (it->first == host || IsBelow(it->first, host)) {
            it = stored.erase(it);
        } else {
            ++it;
        }
    }
}

void MoveAttributes(const std::string& from, const std::string& to) {
    std::map<std::string, DWORD> moved;
    for (auto it = stored.begin(); it != stored.end();) {
        if (it->first == from || IsBelow(it->first, from)) {
            // The prefix is swapped: moving "a/b" to "c" turns the entry "a/b/x" into "c/x".
            moved[to + it->first.substr(from.size())] = it->second;
            it = stored.erase(it);
        } else {
            ++it;
        }
    }
    // Entries already at `to` or below it are dropped first, so the moved ones replace them
    // instead of mixing with stale words.
    ForgetAttributes(to);
    stored.insert(moved.begin(), moved.end());
}

void ResetAttributes() { stored.clear(); }

}  // namespace standin::internal
