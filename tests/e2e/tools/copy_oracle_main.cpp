// e2e_copy_oracle: the updater's replacement of one file against the platform's own CopyFileA,
// case by case, in twin folders of the same world, all in one process.
//   e2e_copy_oracle FOLDER     (an empty folder to work in; hex:BYTES allowed)
// For each case the package file and the old destination are laid out twice, held the same
// way by handles of this process (sharing is checked between handles, not processes, so a
// second process would add nothing but time), and copied once with CopyFileA and once with
// ReplaceFileAtomically. The result, the destination's bytes, attributes and last-write time
// and every entry left in the folders must be the same. One line per case on stdout; exit code
// 0 when every case matches or shows exactly the difference the platform notes allow.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/file_replace.h"
#include "hex.h"

namespace {

// The main pack of the project's test package (tests/package/pac/bn.tvp), which this build is
// made for: the replacement checks the bytes it writes against the build's digest of it.
// Were the two to differ, every replacement would fail and every case would show it.
const char kNewBytes[] = "update 1.01 pac\\bn.tvp\r\n\x00\x02\xfd";
const PackageFileDigest& kNewDigest = kBuiltPackage[1];
const char kOldBytes[] = "game 1.00 bn.tvp\r\n";
// Distinct past times for the package file and the old destination.
const ULONGLONG kPackageTime = 132223968001234567ULL;
const ULONGLONG kOldTime = 131223968007654321ULL;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD kNoFile = INVALID_FILE_ATTRIBUTES;

struct Hold {
    DWORD access;  // 0: nobody holds the file
    DWORD share;
    bool mapped;       // a view of the file is mapped as well
    bool closeHandle;  // only the mapping stays, the file handle is closed
};
const Hold kNobody = {0, 0, false, false};

struct Case {
    std::string name;
    Hold source;
    Hold destination;
    DWORD sourceAttributes;
    DWORD destinationAttributes;  // kNoFile: no destination yet
};

struct Effect {
    int result;
    DWORD error;
    std::string bytes;
    DWORD attributes;
    ULONGLONG written;
    std::string entries;  // every entry of the case's folder: name and attributes
};

FILETIME AsFileTime(ULONGLONG value) {
    FILETIME time = {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    return time;
}

bool WriteFileWith(const std::string& path, const std::string& bytes, ULONGLONG time,
                   DWORD attributes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    FILETIME written = AsFileTime(time);
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
              put == bytes.size() && SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return ok && SetFileAttributesA(path.c_str(), attributes);
}

// Reads what a copy left: bytes, attributes and last-write time of the destination.
void ReadBack(const std::string& path, Effect* effect) {
    effect->attributes = GetFileAttributesA(path.c_str());
    effect->written = 0;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        effect->bytes.append(buffer, got);
    }
    FILETIME written;
    if (GetFileTime(file, nullptr, nullptr, &written)) {
        effect->written =
            (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
    CloseHandle(file);
}

std::string Entries(const std::string& folder) {
    std::string out;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return out;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        char attributes[16];
        std::snprintf(attributes, sizeof attributes, ":%lx ",
                      static_cast<unsigned long>(found.dwFileAttributes));
        out += name + attributes;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return out;
}

// Opens the holder's handle, and maps a view when the hold says so. False when the hold
// itself is refused.
struct Held {
    std::vector<HANDLE> handles;
    std::vector<void*> views;
};

bool Take(const std::string& path, const Hold& hold, Held* held) {
    if (hold.access == 0)
        return true;
    HANDLE file =
        CreateFileA(path.c_str(), hold.access, hold.share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    void* view = nullptr;
    if (hold.mapped) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (mapping)
            held->handles.push_back(mapping);
        if (view)
            held->views.push_back(view);
    }
    if (hold.closeHandle) {
        CloseHandle(file);
    } else {
        held->handles.push_back(file);
    }
    return !hold.mapped || view != nullptr;
}

void Release(Held* held) {
    for (void* view : held->views)
        UnmapViewOfFile(view);
    for (HANDLE handle : held->handles)
        CloseHandle(handle);
}

// Lays out the case in `folder`, holds the files, copies and reads back. False when the world
// could not be laid out (a fault of the test, not of the copy).
bool CopyIn(const std::string& folder, const Case& c, bool plain, Effect* effect) {
    std::string source = folder + "\\bn.tvp.new";
    std::string destination = folder + "\\bn.tvp";
    if (!CreateDirectoryA(folder.c_str(), nullptr) ||
        !WriteFileWith(source, std::string(kNewBytes, sizeof kNewBytes - 1), kPackageTime,
                       c.sourceAttributes) ||
        (c.destinationAttributes != kNoFile &&
         !WriteFileWith(destination, kOldBytes, kOldTime, c.destinationAttributes))) {
        return false;
    }
    Held holds;
    bool held = Take(source, c.source, &holds) && Take(destination, c.destination, &holds);
    if (held) {
        SetLastError(0);
        effect->result =
            plain ? (CopyFileA(source.c_str(), destination.c_str(), FALSE) ? 1 : 0)
                  : ReplaceFileAtomically(source.c_str(), destination.c_str(), kNewDigest);
        effect->error = GetLastError();
    }
    Release(&holds);
    if (!held)
        return false;
    ReadBack(destination, effect);
    effect->entries = Entries(folder);
    return true;
}

std::string Mode(DWORD access, DWORD share) {
    std::string out = "access ";
    out += (access & GENERIC_READ) ? "r" : "";
    out += (access & GENERIC_WRITE) ? "w" : "";
    out += (access & DELETE) ? "d" : "";
    out += " share ";
    out += (share & FILE_SHARE_READ) ? "r" : "";
    out += (share & FILE_SHARE_WRITE) ? "w" : "";
    out += (share & FILE_SHARE_DELETE) ? "d" : "";
    if (share == 0)
        out += "none";
    return out;
}

std::vector<Case> Cases() {
    const DWORD archive = FILE_ATTRIBUTE_ARCHIVE;
    std::vector<Case> cases;
    const DWORD rights[] = {GENERIC_READ, GENERIC_WRITE, DELETE};
    const DWORD shares[] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};
    for (int accessBits = 1; accessBits < 8; ++accessBits) {
        for (int shareBits = 0; shareBits < 8; ++shareBits) {
            Hold hold = kNobody;
            for (int bit = 0; bit < 3; ++bit) {
                if (accessBits >> bit & 1)
                    hold.access |= rights[bit];
                if (shareBits >> bit & 1)
                    hold.share |= shares[bit];
            }
            std::string mode = Mode(hold.access, hold.share);
            cases.push_back({"package file held, " + mode, hold, kNobody, archive, archive});
            cases.push_back({"destination held, " + mode, kNobody, hold, archive, archive});
        }
    }
    const DWORD readWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
    cases.push_back(
        {"destination mapped", kNobody, {GENERIC_READ, readWrite, true, false}, archive, archive});
    cases.push_back({"destination mapped, its file handle closed",
                     kNobody,
                     {GENERIC_READ, readWrite, true, true},
                     archive,
                     archive});
    cases.push_back({"read-only package file over a held destination",
                     kNobody,
                     {GENERIC_READ, readWrite, false, false},
                     FILE_ATTRIBUTE_READONLY,
                     archive});
    const DWORD attributes[] = {archive, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                                FILE_ATTRIBUTE_SYSTEM};
    for (DWORD source : attributes) {
        for (DWORD destination : attributes) {
            char name[64];
            std::snprintf(name, sizeof name, "attributes %lx over %lx",
                          static_cast<unsigned long>(source),
                          static_cast<unsigned long>(destination));
            cases.push_back({name, kNobody, kNobody, source, destination});
        }
        char name[64];
        std::snprintf(name, sizeof name, "attributes %lx, no destination",
                      static_cast<unsigned long>(source));
        cases.push_back({name, kNobody, kNobody, source, kNoFile});
    }
    return cases;
}

// Where Wine's CopyFileA and Windows' differ, the replacement keeps Windows' rule, and only
// that difference is allowed (tests/platform_differences.md):
// - Wine overwrites a hidden or system destination from a source without that attribute, and
//   a read-only one when it runs as root; Windows refuses all three, as the replacement does.
// - Wine leaves an existing destination its own attributes; Windows gives it the source's.
bool KnownDifference(const Case& c, const Effect& plain, const Effect& replaced) {
    if (c.destinationAttributes == kNoFile || plain.result != 1)
        return false;
    DWORD refused = FILE_ATTRIBUTE_READONLY |
                    ((FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~c.sourceAttributes);
    if ((c.destinationAttributes & refused) != 0) {
        return replaced.result == 0 && replaced.bytes == kOldBytes && replaced.written == kOldTime;
    }
    return replaced.result == 1 && replaced.bytes == plain.bytes &&
           replaced.written == plain.written &&
           plain.attributes == (c.destinationAttributes | FILE_ATTRIBUTE_ARCHIVE) &&
           replaced.attributes == (c.sourceAttributes | FILE_ATTRIBUTE_ARCHIVE);
}

std::string Describe(const Effect& e) {
    char text[160];
    std::snprintf(text, sizeof text, "result %d (error %lu), %u bytes, attributes %lx, time %llu, ",
                  e.result, static_cast<unsigned long>(e.error),
                  static_cast<unsigned>(e.bytes.size()), static_cast<unsigned long>(e.attributes),
                  e.written);
    return text + e.entries;
}

}  // namespace

int main(int argc, char** argv) {
    std::string work;
    if (argc != 2 || !e2e::DecodeArgument(argv[1], &work)) {
        std::fprintf(stderr, "usage: e2e_copy_oracle FOLDER\n");
        return 2;
    }
    int failed = 0, known = 0, number = 0;
    for (const Case& c : Cases()) {
        std::string folder = work + "\\" + std::to_string(++number);
        Effect plain = {}, replaced = {};
        if (!CreateDirectoryA(folder.c_str(), nullptr) ||
            !CopyIn(folder + "\\plain", c, true, &plain) ||
            !CopyIn(folder + "\\replaced", c, false, &replaced)) {
            std::printf("FAIL %s: the case could not be laid out (error %lu)\n", c.name.c_str(),
                        GetLastError());
            ++failed;
            continue;
        }
        bool same = plain.result == replaced.result && plain.bytes == replaced.bytes &&
                    plain.attributes == replaced.attributes && plain.written == replaced.written &&
                    plain.entries == replaced.entries;
        const char* verdict = same                                  ? "same"
                              : KnownDifference(c, plain, replaced) ? "KNOWN"
                                                                    : "FAIL";
        std::printf("%-5s %s\n", verdict, c.name.c_str());
        if (!same) {
            std::printf("      CopyFileA:   %s\n      replacement: %s\n", Describe(plain).c_str(),
                        Describe(replaced).c_str());
            ++(verdict[0] == 'K' ? known : failed);
        }
    }
    std::printf("%d cases, %d different, %d of them the known difference\n", number, failed + known,
                known);
    return failed == 0 ? 0 : 1;
}
