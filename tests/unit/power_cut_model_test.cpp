// The stand-in's power-cut model on small runs: what a flush and a write-through rename make
// durable, the journal's order, the weak model's lost step and split rename, writes landing
// sector by sector, truncation, and attributes and times as steps of the journal. Each rule is
// one the updater's power-cut tests lean on: a model more lenient than the disk would let a
// missing flush or write-through pass them.
#include <functional>
#include <string>

#include "tests/support/fixture.h"

namespace {

using standin::DiskImage;
using standin::PowerCut;

const std::string kOld(1024, 'o');
const std::string kNew(1024, 'n');

class PowerCutModelTest : public StandinTest {
protected:
    // Records `run` on a disk with the files C:\a and C:\b (kOld); returns its last call.
    long Record(const std::function<void()>& run) {
        FreshWorld();
        EXPECT_TRUE(standin::WriteBytes("C:\\a", kOld));
        EXPECT_TRUE(standin::WriteBytes("C:\\b", kOld));
        standin::RecordPowerCuts(true);
        run();
        standin::RecordPowerCuts(false);
        return static_cast<long>(standin::CallLog().size());
    }

    // Whether some disk the cut can leave passes `test`.
    static bool Some(long call, PowerCut model, const std::function<bool(const DiskImage&)>& test) {
        for (const DiskImage& disk : standin::DisksAfterPowerCut(call, model)) {
            if (test(disk)) {
                return true;
            }
        }
        return false;
    }

    std::string Bytes(const DiskImage& disk, const char* windowsPath) {
        auto found = disk.find(standin::HostPath(windowsPath));
        return found == disk.end() ? "<gone>" : found->second.bytes;
    }
};

HANDLE OpenToWrite(const char* path, DWORD disposition) {
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

void Put(HANDLE file, const std::string& bytes) {
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

void Write(const char* path, const std::string& bytes, bool flush) {
    HANDLE file = OpenToWrite(path, OPEN_EXISTING);
    Put(file, bytes);
    if (flush) {
        FlushFileBuffers(file);
    }
    CloseHandle(file);
}

// A call after the run's last change, so that a cut after it finds every change returned.
void OneMoreCall() { DeleteFileA("C:\\nothing"); }

TEST_F(PowerCutModelTest, AFlushedWriteSurvivesAndAnUnflushedOneLandsBySector) {
    long last = Record([] { Write("C:\\a", kNew, false); });
    auto is = [this](const std::string& want) {
        return [this, want](const DiskImage& disk) { return Bytes(disk, "C:\\a") == want; };
    };
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(kOld)));
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(kNew)));
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(std::string(1024, '\0'))));
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(kNew.substr(0, 512) + kOld.substr(512))));
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(std::string(512, '\0') + kNew.substr(512))));
    EXPECT_FALSE(Some(last, PowerCut::Killed, [&](const DiskImage& d) { return !is(kNew)(d); }));

    last = Record([] { Write("C:\\a", kNew, true); });
    // During the flush the data may still be lost; once it has returned, never.
    EXPECT_TRUE(Some(last - 1, PowerCut::Ntfs, is(kOld)));
    EXPECT_FALSE(Some(last, PowerCut::Weak, [&](const DiskImage& d) { return !is(kNew)(d); }));
}

TEST_F(PowerCutModelTest, MetadataReachesTheDiskInOrderUnlessTheDiskIsWeak) {
    long last = Record([] {
        DeleteFileA("C:\\a");
        DeleteFileA("C:\\b");
    });
    auto bGoneAStays = [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\b") == "<gone>" && Bytes(disk, "C:\\a") == kOld;
    };
    EXPECT_FALSE(Some(last, PowerCut::Ntfs, bGoneAStays));
    EXPECT_TRUE(Some(last, PowerCut::Weak, bGoneAStays));
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\a") == "<gone>" && Bytes(disk, "C:\\b") == kOld;
    }));
}

TEST_F(PowerCutModelTest, AWriteThroughRenameIsWholeOnceDoneAndSplitOnAWeakDiskWhileUnderWay) {
    long last = Record([] {
        Write("C:\\b", kNew, true);
        MoveFileExA("C:\\b", "C:\\a", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        DeleteFileA("C:\\nothing");  // one more call, after the rename has returned
    });
    auto bothGone = [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\a") == "<gone>" && Bytes(disk, "C:\\b") == kNew;
    };
    auto renamed = [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\a") == kNew && Bytes(disk, "C:\\b") == "<gone>";
    };
    EXPECT_FALSE(Some(last - 1, PowerCut::Ntfs, bothGone));
    EXPECT_TRUE(Some(last - 1, PowerCut::Weak, bothGone));
    EXPECT_FALSE(Some(last, PowerCut::Weak, [&](const DiskImage& d) { return !renamed(d); }));
}

// A flush makes durable the writes of its own file made before it, and nothing else: not
// another file's writes, nor a write of its file after it.
TEST_F(PowerCutModelTest, AFlushMakesDurableOnlyItsOwnFilesEarlierWrites) {
    long last = Record([] {
        Write("C:\\a", kNew, false);
        Write("C:\\b", kNew, true);
        OneMoreCall();
    });
    auto is = [this](const char* path, const std::string& want) {
        return [this, path, want](const DiskImage& disk) { return Bytes(disk, path) == want; };
    };
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is("C:\\a", kOld)));
    EXPECT_FALSE(
        Some(last, PowerCut::Ntfs, [&](const DiskImage& d) { return !is("C:\\b", kNew)(d); }));

    last = Record([] {
        HANDLE file = OpenToWrite("C:\\a", OPEN_EXISTING);
        Put(file, kNew);
        FlushFileBuffers(file);
        Put(file, std::string(512, 'm'));
        CloseHandle(file);
        OneMoreCall();
    });
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is("C:\\a", kNew + std::string(512, '\0'))));
    EXPECT_FALSE(Some(last, PowerCut::Ntfs, [&](const DiskImage& d) {
        return Bytes(d, "C:\\a").compare(0, kNew.size(), kNew) != 0;
    }));
}

// A rename that has returned can still be lost unless it was made with write-through; either
// way a cut takes the whole rename or none of it on NTFS.
TEST_F(PowerCutModelTest, OnlyAWriteThroughRenameIsDurableOnceItReturned) {
    struct Row {
        const char* name;
        DWORD flags;
        bool canBeLost;
    } rows[] = {
        {"plain rename", MOVEFILE_REPLACE_EXISTING, true},
        {"write-through rename", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        long last = Record([&row] {
            Write("C:\\b", kNew, true);
            MoveFileExA("C:\\b", "C:\\a", row.flags);
            OneMoreCall();
        });
        auto lost = [this](const DiskImage& disk) {
            return Bytes(disk, "C:\\a") == kOld && Bytes(disk, "C:\\b") == kNew;
        };
        auto renamed = [this](const DiskImage& disk) {
            return Bytes(disk, "C:\\a") == kNew && Bytes(disk, "C:\\b") == "<gone>";
        };
        EXPECT_EQ(Some(last, PowerCut::Ntfs, lost), row.canBeLost);
        EXPECT_EQ(Some(last, PowerCut::Weak, lost), row.canBeLost);
        EXPECT_TRUE(Some(last, PowerCut::Ntfs, renamed));
        EXPECT_FALSE(Some(last, PowerCut::Ntfs,
                          [&](const DiskImage& d) { return !lost(d) && !renamed(d); }));
    }
}

// Sector by sector wherever a write starts and ends: a write that begins inside a sector and
// grows the file lands in the same pattern as an aligned one, and what it added past the old
// end is zeros where it did not land.
TEST_F(PowerCutModelTest, AnUnalignedWriteThatGrowsTheFileLandsBySector) {
    const std::string head(256, 'x');
    const std::string tail(1024, 'n');  // from byte 256 to 1280, past the old end (1024)
    long last = Record([&] {
        HANDLE file = OpenToWrite("C:\\a", OPEN_EXISTING);
        Put(file, head);
        Put(file, tail);
        CloseHandle(file);
    });
    auto is = [this](const std::string& want) {
        return [this, want](const DiskImage& disk) { return Bytes(disk, "C:\\a") == want; };
    };
    const std::string zeros(256, '\0');
    struct Row {
        const char* landing;
        std::string bytes;
    } rows[] = {
        {"whole", head + tail},
        {"lost", kOld + zeros},
        {"zeroed", std::string(1280, '\0')},
        {"even sectors written", head + tail.substr(0, 256) + kOld.substr(512) + tail.substr(768)},
        {"even sectors zeroed", zeros + zeros + tail.substr(256, 512) + zeros},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(row.bytes))) << row.landing;
    }
}

// What a truncation cut off is gone: once the truncation is on disk, the old bytes never come
// back, even where the file grows again with writes that are lost.
TEST_F(PowerCutModelTest, ATruncatedFileNeverShowsItsOldBytesAgain) {
    long last = Record([] {
        HANDLE file = OpenToWrite("C:\\a", CREATE_ALWAYS);
        FlushFileBuffers(file);  // the truncation reaches the disk
        Put(file, kNew);
        CloseHandle(file);
        OneMoreCall();
    });
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\a") == std::string(1024, '\0');
    }));
    EXPECT_FALSE(Some(last, PowerCut::Ntfs, [this](const DiskImage& disk) {
        return Bytes(disk, "C:\\a").find('o') != std::string::npos;
    }));
}

// A file's attributes and last-write time are steps of the journal like any other: a cut can
// find them old or new, and never new where a later step is missing or old where it is there.
TEST_F(PowerCutModelTest, AttributesAndTimesReachTheDiskInTheJournalsOrder) {
    const long long kTime = 132223968001234567LL;
    struct Row {
        const char* name;
        std::function<void()> change;
        std::function<bool(const standin::DiskFile&)> isNew;
    } rows[] = {
        {"attributes", [] { SetFileAttributesA("C:\\a", FILE_ATTRIBUTE_READONLY); },
         [](const standin::DiskFile& file) {
             return (file.attributes & FILE_ATTRIBUTE_READONLY) != 0;
         }},
        {"last-write time",
         [kTime] {
             HANDLE file = OpenToWrite("C:\\a", OPEN_EXISTING);
             FILETIME time = {static_cast<DWORD>(kTime), static_cast<DWORD>(kTime >> 32)};
             SetFileTime(file, nullptr, nullptr, &time);
             CloseHandle(file);
         },
         [kTime](const standin::DiskFile& file) { return file.lastWrite == kTime; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        long last = Record([&row] {
            row.change();
            DeleteFileA("C:\\b");
        });
        const std::string a = standin::HostPath("C:\\a");
        const std::string b = standin::HostPath("C:\\b");
        auto aNew = [&](const DiskImage& disk) { return row.isNew(disk.at(a)); };
        auto bGone = [&](const DiskImage& disk) { return disk.count(b) == 0; };
        EXPECT_TRUE(Some(last, PowerCut::Ntfs, [&](const DiskImage& d) { return !aNew(d); }));
        EXPECT_TRUE(Some(last, PowerCut::Ntfs, aNew));
        EXPECT_FALSE(
            Some(last, PowerCut::Ntfs, [&](const DiskImage& d) { return bGone(d) && !aNew(d); }));
        EXPECT_FALSE(Some(last, PowerCut::Killed, [&](const DiskImage& d) { return !aNew(d); }));
    }
}

}  // namespace
