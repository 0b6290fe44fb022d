// The power goes at every call of a full update. For each disk that can leave: every game file
// is wholly old or wholly new (or, while it is overwritten in place, has its complete new copy
// beside it; on FAT also while it is missing), the saves are gone only once every game file is
// new, nothing else changed, and nothing new but temporaries beside the game files. A second
// run on that disk must then bring all three files to the new version, or say why it cannot.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/fixture.h"
#include "tests/support/installation.h"

namespace {

using namespace installation;
using standin::DiskFile;
using standin::DiskImage;
using standin::PowerCut;

struct Case {
    const char* name;
    bool held;  // inst.ini is open in a viewer that shares reading and writing
    PowerCut model;
};

const Case kCases[] = {
    {"nothing held, process killed", false, PowerCut::Killed},
    {"nothing held, NTFS", false, PowerCut::Ntfs},
    {"nothing held, FAT", false, PowerCut::Weak},
    {"inst.ini held, process killed", true, PowerCut::Killed},
    {"inst.ini held, NTFS", true, PowerCut::Ntfs},
    {"inst.ini held, FAT", true, PowerCut::Weak},
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string FolderOf(const std::string& host) { return host.substr(0, host.rfind('/') + 1); }

// A name the updater gives its temporaries, "~?.tmp", directly in `folder`.
bool IsTemporaryIn(const std::string& host, const std::string& folder) {
    std::string name = host.substr(FolderOf(host).size());
    return FolderOf(host) == folder && name.size() == 6 && name[0] == '~' &&
           name.compare(2, 4, ".tmp") == 0;
}

// What the update may do to the disk, and where.
struct Expected {
    DiskImage before;
    std::string destinations[3];
    DiskFile fresh[3];  // the new game files as the plain copy leaves them
    std::string saveFolder;

    bool IsSave(const std::string& host) const {
        std::string name = host.substr(saveFolder.size());
        return host.compare(0, saveFolder.size(), saveFolder) == 0 &&
               name.find('/') == std::string::npos && name.size() >= 3 &&
               Lower(name.substr(name.size() - 3)) == ".sd";
    }

    bool IsTemporary(const std::string& host) const {
        for (const std::string& destination : destinations) {
            if (IsTemporaryIn(host, FolderOf(destination))) {
                return true;
            }
        }
        return false;
    }

    bool CopyBeside(const DiskImage& disk, int i) const {
        for (const auto& [host, file] : disk) {
            if (IsTemporaryIn(host, FolderOf(destinations[i])) && file.bytes == fresh[i].bytes) {
                return true;
            }
        }
        return false;
    }

    // Everything wrong with a disk the power cut left.
    std::vector<std::string> Problems(const DiskImage& disk, PowerCut model) const {
        std::vector<std::string> problems;
        int newFiles = 0;
        for (int i = 0; i < 3; ++i) {
            auto found = disk.find(destinations[i]);
            const char* name = kInstalled[i].destination;
            if (found != disk.end() && found->second == fresh[i]) {
                ++newFiles;
            } else if (found != disk.end() && found->second == before.at(destinations[i])) {
                continue;
            } else if (!CopyBeside(disk, i)) {
                problems.push_back(std::string(found == disk.end() ? "gone" : "torn") +
                                   " with no complete copy beside it: " + name);
            } else if (found == disk.end() && model != PowerCut::Weak) {
                problems.push_back(std::string("gone on a journaled disk: ") + name);
            }
        }
        for (const auto& [host, file] : before) {
            bool game = std::count(destinations, destinations + 3, host) > 0;
            auto found = disk.find(host);
            if (IsSave(host) && found == disk.end() && newFiles < 3) {
                problems.push_back("save deleted before every game file was new: " + host);
            } else if (!game && !IsSave(host) &&
                       (found == disk.end() || !(found->second == file))) {
                problems.push_back("changed: " + host);
            }
        }
        for (const auto& [host, file] : disk) {
            if (before.count(host) == 0 && !IsTemporary(host)) {
                problems.push_back("new entry: " + host);
            }
        }
        return problems;
    }
};

class PowerCutTest : public StandinTest {
protected:
    // A complete installation and package, saves in the install folder.
    void BuildWorld() {
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        Install();
    }

    Expected Expect() {
        Expected expected;
        expected.before = standin::DiskNow();
        for (int i = 0; i < 3; ++i) {
            expected.destinations[i] =
                standin::HostPath(kInstallDir + std::string(kInstalled[i].destination));
            const DiskFile& source = expected.before.at(
                standin::HostPath(kPackageDir + std::string("\\") + kInstalled[i].source));
            expected.fresh[i] = {source.bytes, source.attributes | FILE_ATTRIBUTE_ARCHIVE,
                                 source.lastWrite};
        }
        expected.saveFolder = standin::HostPath(SaveFolderFor(0) + "a.sd");
        expected.saveFolder = FolderOf(expected.saveFolder);
        return expected;
    }

    // Boxes of one run; 0 as the exit code when all went as it should.
    std::vector<standin::Box> Run() {
        size_t start = standin::Boxes().size();
        ResetUpdaterState();
        EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
        return std::vector<standin::Box>(standin::Boxes().begin() + static_cast<long>(start),
                                         standin::Boxes().end());
    }
};

std::string Serialized(const DiskImage& disk) {
    std::string text;
    for (const auto& [host, file] : disk) {
        text += host + '\0' + std::to_string(file.attributes) + '\0' +
                std::to_string(file.lastWrite) + '\0' + std::to_string(file.bytes.size()) + '\0' +
                file.bytes;
    }
    return text;
}

TEST_F(PowerCutTest, EveryCallOfAFullUpdateCutShortLeavesEveryGameFileWholeAndARerunFinishes) {
    long disksInAll = 0;
    long distinctInAll = 0;
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        BuildWorld();
        Expected expected = Expect();
        int viewer = 0;
        if (test.held) {
            viewer = standin::HoldFile(kInstallDir + std::string("inst.ini"), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_GT(viewer, 0);
        }
        long first = static_cast<long>(standin::CallLog().size());
        standin::RecordPowerCuts(true);
        std::vector<standin::Box> boxes = Run();
        standin::RecordPowerCuts(false);
        long last = static_cast<long>(standin::CallLog().size());
        ASSERT_EQ(boxes.size(), 3u);
        ASSERT_EQ(boxes[2].text, expected::kSuccess) << "the recorded update must succeed";
        // The model replays the run as it happened when nothing is lost.
        ASSERT_TRUE(standin::DisksAfterPowerCut(last, PowerCut::Killed)[0] == standin::DiskNow());
        standin::ReleaseFile(viewer);  // the viewer does not outlive the power cut

        std::vector<std::pair<long, DiskImage>> disks;
        std::set<std::string> seen;
        for (long call = first; call <= last; ++call) {
            for (DiskImage& disk : standin::DisksAfterPowerCut(call, test.model)) {
                ++disksInAll;
                if (seen.insert(Serialized(disk)).second) {
                    disks.push_back({call - first, std::move(disk)});
                }
            }
        }
        int failing = 0;
        int refusedReruns = 0;
        for (const auto& [call, disk] : disks) {
            std::vector<std::string> problems = expected.Problems(disk, test.model);
            standin::RestoreDisk(disk);
            std::vector<standin::Box> rerun = Run();
            int newFiles = 0;
            DiskImage after = standin::DiskNow();
            for (int i = 0; i < 3; ++i) {
                auto found = after.find(expected.destinations[i]);
                newFiles += found != after.end() && found->second == expected.fresh[i] ? 1 : 0;
            }
            // A temporary that the power cut left stays as it is: no later run removes it.
            for (const auto& [host, file] : disk) {
                auto found = after.find(host);
                if (expected.IsTemporary(host) &&
                    (found == after.end() || !(found->second == file))) {
                    problems.push_back("a leftover temporary changed by the second run: " + host);
                }
            }
            // With inst.ini gone the game counts as not installed; with the main pack gone, as
            // possibly running (it cannot be opened). Either way the run stops before any copy.
            bool saysWhy = rerun.size() == 1 && (rerun[0].text == expected::kNotInstalled ||
                                                 rerun[0].text == expected::kGameMayBeRunning);
            if (newFiles < 3 && test.model == PowerCut::Weak && saysWhy) {
                ++refusedReruns;
            } else if (newFiles < 3) {
                problems.push_back("a second run leaves " + std::to_string(3 - newFiles) +
                                   " game files not new");
            }
            if (!problems.empty() && ++failing <= 5) {
                std::string report;
                for (const std::string& problem : problems) {
                    report += "\n  " + problem;
                }
                std::string during =
                    call > 0 ? standin::CallDetails()[static_cast<size_t>(first + call - 1)]
                             : "before the first";
                ADD_FAILURE() << "power cut at call " << call << " (" << during << "):" << report;
            }
        }
        EXPECT_EQ(failing, 0);
        distinctInAll += static_cast<long>(disks.size());
        printf("%s: %ld calls, %zu distinct disks, %d reruns refused with the reason\n", test.name,
               last - first, disks.size(), refusedReruns);
    }
    printf("power cut: %ld disks in all, %ld distinct ones checked and run again\n", disksInAll,
           distinctInAll);
}

}  // namespace
