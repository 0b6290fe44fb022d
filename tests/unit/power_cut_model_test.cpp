// The stand-in's power-cut model on small runs: what a flush and a write-through rename make
// durable, the journal's order, the weak model's lost step and split rename, and writes landing
// sector by sector.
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

void Write(const char* path, const std::string& bytes, bool flush) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    if (flush) {
        FlushFileBuffers(file);
    }
    CloseHandle(file);
}

TEST_F(PowerCutModelTest, AFlushedWriteSurvivesAndAnUnflushedOneLandsBySector) {
    long last = Record([] { Write("C:\\a", kNew, false); });
    auto is = [this](const std::string& want) {
        return [this, want](const DiskImage& disk) { return Bytes(disk, "C:\\a") == want; };
    };
    EXPECT_TRUE(Some(last, PowerCut::Ntfs, is(kOld)));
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

}  // namespace
