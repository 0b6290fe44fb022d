// The disk a power cut leaves. While recording, every change the file calls make is logged as
// the platform's cache holds it: data writes per file, and the metadata changes (create,
// resize, attributes, time, rename, delete) in order. A flush makes the file's data durable
// and, as NTFS's journal is written in order, all metadata logged before it; a write-through
// rename makes itself and all before it durable. Each power cut then replays the log onto the
// disk as it was when recording started.
#include "platform/standin/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/standin/attributes.h"
#include "platform/standin/control.h"
#include "platform/standin/file_times.h"
#include "platform/standin/paths.h"
#include "platform/standin/reset.h"

namespace standin::internal {

namespace {

enum class Kind { Create, Resize, Attributes, Time, Rename, Delete, Write, Flush };

struct Operation {
    Kind kind;
    long call;           // the platform call that made it, 1-based over the call log
    int file;            // the file changed (all but Rename and Delete)
    std::string name;    // Create, Delete: the host path; Rename: the source
    std::string target;  // Rename
    long long number;    // Resize: size; Write: offset; Attributes: word; Time: ticks
    std::string bytes;   // Write
    bool writeThrough;   // Rename
};

struct File {
    std::string bytes;  // what reached the disk, which may reach past the size
    long long size;
    DWORD attributes;
    long long lastWrite;
};

// How a write that was never flushed lands, sector by sector.
enum class Landing { Written, Lost, Zeroed, WrittenThenLost, ZeroedThenWritten };
const Landing kLandings[] = {Landing::Written, Landing::Lost, Landing::Zeroed,
                             Landing::WrittenThenLost, Landing::ZeroedThenWritten};
const long long kSector = 512;

bool recording = false;
std::map<std::string, int> durableNames;
std::map<int, File> durableFiles;
std::map<std::pair<dev_t, ino_t>, int> fileOfInode;
int nextFile = 1;
std::vector<Operation> operations;

void Walk(const std::string& host, standin::DiskImage* image) {
    DIR* dir = opendir(host.c_str());
    while (dir != nullptr) {
        dirent* entry = readdir(dir);
        if (entry == nullptr) {
            closedir(dir);
            return;
        }
        std::string name = entry->d_name;
        std::string path = host + "/" + name;
        struct stat st;
        if (name == "." || name == ".." || !StatHost(path, &st)) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Walk(path, image);
            continue;
        }
        standin::DiskFile& file = (*image)[path];
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
            file.bytes.append(buffer, static_cast<size_t>(got));
        }
        if (fd >= 0) {
            close(fd);
        }
        file.attributes = AttributesOf(path, st);
        file.lastWrite = TicksOf(st.st_mtim);
    }
}

int FileOf(const struct stat& st) {
    auto found = fileOfInode.find({st.st_dev, st.st_ino});
    return found != fileOfInode.end() ? found->second : 0;
}

void Log(Operation operation) {
    if (recording &&
        (operation.file != 0 || operation.kind == Kind::Rename || operation.kind == Kind::Delete)) {
        operation.call = static_cast<long>(standin::CallLog().size());
        operations.push_back(std::move(operation));
    }
}

void Land(File& file, const Operation& write, Landing landing) {
    size_t end = static_cast<size_t>(write.number) + write.bytes.size();
    if (file.bytes.size() < end) {
        file.bytes.resize(end, '\0');
    }
    for (size_t done = 0; done < write.bytes.size();) {
        long long at = write.number + static_cast<long long>(done);
        size_t count = static_cast<size_t>(std::min<long long>(
            kSector - at % kSector, static_cast<long long>(write.bytes.size() - done)));
        bool odd = (at / kSector) % 2 != 0;
        bool written = landing == Landing::Written ||
                       (landing == Landing::WrittenThenLost && !odd) ||
                       (landing == Landing::ZeroedThenWritten && odd);
        bool zeroed = landing == Landing::Zeroed || (landing == Landing::ZeroedThenWritten && !odd);
        if (written) {
            file.bytes.replace(static_cast<size_t>(at), count, write.bytes, done, count);
        } else if (zeroed) {
            file.bytes.replace(static_cast<size_t>(at), count, count, '\0');
        }
        done += count;
    }
}

// The disk when the metadata steps before `applied` reached it, except step `dropped`; a
// rename is two steps (the target's removal, then the move) when `split`, else one. Writes
// marked durable land whole, the others as `landing` says.
standin::DiskImage Replay(long call, size_t applied, long dropped, bool split, Landing landing,
                          const std::vector<bool>& durable) {
    std::map<std::string, int> names = durableNames;
    std::map<int, File> files = durableFiles;
    size_t step = 0;
    auto take = [&] {
        bool on = step < applied && static_cast<long>(step) != dropped;
        ++step;
        return on;
    };
    for (size_t i = 0; i < operations.size() && operations[i].call <= call; ++i) {
        const Operation& op = operations[i];
        File& file = files[op.file];
        switch (op.kind) {
            case Kind::Create:
                if (take()) {
                    names[op.name] = op.file;
                    file = File{"", 0, static_cast<DWORD>(op.number), 0};
                }
                break;
            case Kind::Resize:
                if (take()) {
                    // What a truncation cut off is gone, even if the file grows again.
                    size_t kept = static_cast<size_t>(op.number);
                    if (op.number < file.size && file.bytes.size() > kept) {
                        file.bytes.resize(kept);
                    }
                    file.size = op.number;
                }
                break;
            case Kind::Attributes:
                file.attributes = take() ? static_cast<DWORD>(op.number) : file.attributes;
                break;
            case Kind::Time:
                file.lastWrite = take() ? op.number : file.lastWrite;
                break;
            case Kind::Rename: {
                bool removes = take();
                bool moves = split ? take() : removes;
                auto source = names.find(op.name);
                if (removes && (source != names.end() || split)) {
                    names.erase(op.target);
                }
                source = names.find(op.name);
                if (moves && source != names.end()) {
                    names[op.target] = source->second;
                    names.erase(source);
                }
                break;
            }
            case Kind::Delete:
                if (take()) {
                    names.erase(op.name);
                }
                break;
            case Kind::Write:
                Land(file, op, durable[i] ? Landing::Written : landing);
                break;
            case Kind::Flush:
                break;
        }
    }
    standin::DiskImage image;
    for (const auto& [name, id] : names) {
        File file = files[id];
        file.bytes.resize(static_cast<size_t>(file.size), '\0');
        image[name] = standin::DiskFile{file.bytes, file.attributes, file.lastWrite};
    }
    return image;
}

}  // namespace

void RecordCreate(const std::string& host) {
    struct stat st;
    if (recording && StatHost(host, &st)) {
        int file = nextFile++;
        fileOfInode[{st.st_dev, st.st_ino}] = file;
        Log({Kind::Create, 0, file, host, "", FILE_ATTRIBUTE_ARCHIVE, "", false});
        RecordTime(st);
    }
}

void RecordResize(const struct stat& file, long long size) {
    Log({Kind::Resize, 0, FileOf(file), "", "", size, "", false});
}

void RecordAttributes(const std::string& host, DWORD attributes) {
    struct stat st;
    if (recording && StatHost(host, &st) && !S_ISDIR(st.st_mode)) {
        Log({Kind::Attributes, 0, FileOf(st), "", "", attributes, "", false});
    }
}

void RecordTime(const struct stat& file) {
    Log({Kind::Time, 0, FileOf(file), "", "", TicksOf(file.st_mtim), "", false});
}

void RecordWrite(const struct stat& file, long long offset, const char* bytes, size_t count) {
    if (recording && offset + static_cast<long long>(count) > file.st_size) {
        RecordResize(file, offset + static_cast<long long>(count));
    }
    Log({Kind::Write, 0, FileOf(file), "", "", offset, std::string(bytes, count), false});
}

void RecordFlush(const struct stat& file) {
    Log({Kind::Flush, 0, FileOf(file), "", "", 0, "", false});
}

void RecordRename(const std::string& from, const std::string& to, bool writeThrough) {
    Log({Kind::Rename, 0, 0, from, to, 0, "", writeThrough});
}

void RecordDelete(const std::string& host) { Log({Kind::Delete, 0, 0, host, "", 0, "", false}); }

void ResetPowerCuts() {
    recording = false;
    durableNames.clear();
    durableFiles.clear();
    fileOfInode.clear();
    nextFile = 1;
    operations.clear();
}

}  // namespace standin::internal

namespace standin {

DiskImage DiskNow() {
    DiskImage image;
    if (!internal::HostRoot().empty()) {
        internal::Walk(internal::HostRoot(), &image);
    }
    return image;
}

void RecordPowerCuts(bool on) {
    using namespace standin::internal;
    if (on && !recording) {
        ResetPowerCuts();
        for (const auto& [host, disk] : DiskNow()) {
            struct stat st;
            StatHost(host, &st);
            int file = nextFile++;
            fileOfInode[{st.st_dev, st.st_ino}] = file;
            durableNames[host] = file;
            durableFiles[file] = File{disk.bytes, static_cast<long long>(disk.bytes.size()),
                                      disk.attributes, disk.lastWrite};
        }
    }
    recording = on;
}

std::vector<DiskImage> DisksAfterPowerCut(long call, PowerCut model) {
    using namespace standin::internal;
    // Calls before `call` have returned, so what they forced is on disk; `call` itself may be
    // cut short anywhere.
    std::vector<bool> durable(operations.size(), model == PowerCut::Killed);
    std::set<int> flushed;
    size_t steps = 0;
    size_t forced = 0;
    bool split = model == PowerCut::Weak;
    for (size_t i = operations.size(); i-- > 0;) {
        const Operation& op = operations[i];
        if (op.call > call) {
            continue;
        }
        if (op.kind == Kind::Flush && op.call < call) {
            flushed.insert(op.file);
        }
        durable[i] = durable[i] || (op.kind == Kind::Write && flushed.count(op.file) > 0);
    }
    for (const Operation& op : operations) {
        if (op.call > call) {
            break;
        }
        bool metadata = op.kind != Kind::Write && op.kind != Kind::Flush;
        steps += metadata ? (split && op.kind == Kind::Rename ? 2 : 1) : 0;
        bool forces = op.kind == Kind::Flush || (op.kind == Kind::Rename && op.writeThrough);
        if (forces && op.call < call) {
            forced = steps;
        }
    }
    std::vector<DiskImage> disks;
    if (model == PowerCut::Killed) {
        disks.push_back(Replay(call, steps, -1, false, Landing::Written, durable));
        return disks;
    }
    // Metadata reaches the disk as a prefix of what was not forced; the weak model may also
    // lose any one step of it.
    for (size_t applied = forced; applied <= steps; ++applied) {
        long lastDropped = split ? static_cast<long>(applied) - 1 : -1;
        for (long dropped = -1; dropped <= lastDropped;
             dropped = std::max<long>(dropped + 1, static_cast<long>(forced))) {
            for (Landing landing : kLandings) {
                disks.push_back(Replay(call, applied, dropped, split, landing, durable));
            }
        }
    }
    return disks;
}

void RestoreDisk(const DiskImage& image) {
    using namespace standin::internal;
    for (const auto& [host, file] : DiskNow()) {
        if (image.count(host) == 0) {
            unlink(host.c_str());
            ForgetAttributes(host);
        }
    }
    for (const auto& [host, file] : image) {
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ssize_t put = write(fd, file.bytes.data(), file.bytes.size());
            close(fd);
            (void)put;
        }
        StoreAttributes(host, file.attributes);
        struct timespec times[2] = {{0, UTIME_OMIT}, TimespecOf(file.lastWrite)};
        utimensat(AT_FDCWD, host.c_str(), times, 0);
    }
}

}  // namespace standin
