// Replacing a game file all or nothing: the destination is the complete new file or the old
// file untouched, no temporary file is left behind either way, and nothing that was there
// before the call is deleted, renamed or given other attributes.
//
// The refusals of hidden and system destinations are tested here on the stand-in, which
// follows Windows: Wine's CopyFileA overwrites both, so they have no end-to-end twin.
#include <algorithm>
#include <string>

#include "app/file_replace.h"
#include "tests/support/fixture.h"

namespace {

const char kSource[] = "C:\\Update\\data\\pac\\bn.tvp";
const char kDestination[] = "C:\\Game\\pac\\bn.tvp";
const char kTemporary[] = "C:\\Game\\pac\\~0.tmp";
// Larger than the transfer buffer, so the copy takes several reads and writes.
const std::string kNew = [] {
    std::string bytes(700 * 1024, 'N');
    for (size_t i = 0; i < bytes.size(); i += 4096) {
        bytes[i] = static_cast<char>(i / 4096);
    }
    return bytes;
}();
const std::string kOld = "old pack";

std::string Content(const std::string& path) {
    std::string bytes;
    return standin::ReadBytes(path, &bytes) ? bytes : "<missing>";
}

class FileReplaceTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        Arrange();
    }

    void Arrange() {
        ASSERT_TRUE(standin::WriteBytes(kSource, kNew));
        ASSERT_TRUE(standin::WriteBytes(kDestination, kOld));
    }
};

TEST_F(FileReplaceTest, ReplacesOrCreatesTheDestinationWithTheWholeSource) {
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    EXPECT_EQ(Content(kSource), kNew);

    ASSERT_EQ(DeleteFileA(kDestination), TRUE);
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    EXPECT_FALSE(standin::Exists(kTemporary));
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// Each failure leaves the world exactly as it was: old destination, no temporary file. The
// refusals are those of the plain overwriting copy.
TEST_F(FileReplaceTest, EveryFailureLeavesTheOldFileAndNoTemporary) {
    struct Row {
        const char* name;
        void (*arrange)();
        bool plainCopyFailsToo;
    } rows[] = {
        {"read-only destination",
         [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_READONLY); }, true},
        {"hidden destination", [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_HIDDEN); },
         true},
        {"system destination", [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_SYSTEM); },
         true},
        {"destination held without write sharing",
         [] { standin::HoldFile(kDestination, GENERIC_READ, FILE_SHARE_READ); }, true},
        {"destination held without delete sharing",
         [] { standin::HoldFile(kDestination, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE); },
         true},
        {"destination held sharing everything",
         [] {
             standin::HoldFile(kDestination, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
         },
         true},
        {"source missing", [] { DeleteFileA(kSource); }, true},
        {"source held for writing",
         [] { standin::HoldFile(kSource, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE); },
         true},
        {"a read fails part-way", [] { standin::FailFunction("ReadFile", 2, false); }, false},
        {"a write fails part-way", [] { standin::FailFunction("WriteFile", 2, false); }, false},
        {"flush fails", [] { standin::FailFunction("FlushFileBuffers", 1, false); }, false},
        {"flush fails, read-only source",
         [] {
             SetFileAttributesA(kSource, FILE_ATTRIBUTE_READONLY);
             standin::FailFunction("FlushFileBuffers", 1, false);
         },
         false},
        {"source attributes cannot be given",
         [] {
             SetFileAttributesA(kSource, FILE_ATTRIBUTE_READONLY);
             standin::FailFunction("SetFileAttributesA", 1, false);
         },
         false},
        {"source attributes cannot be read",
         [] { standin::FailFunction("GetFileAttributesA", 1, false); }, false},
        {"rename fails", [] { standin::FailFunction("MoveFileExA", 1, false); }, false},
        // The temporary has taken the read-only attribute: the cleanup must still remove it.
        {"rename fails, read-only source",
         [] {
             SetFileAttributesA(kSource, FILE_ATTRIBUTE_READONLY);
             standin::FailFunction("MoveFileExA", 1, false);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        Arrange();
        row.arrange();
        auto before = standin::Snapshot();
        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 0);
        EXPECT_EQ(standin::Snapshot(), before);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        if (row.plainCopyFailsToo) {
            standin::ClearFaults();
            EXPECT_EQ(CopyFileA(kSource, kDestination, FALSE), FALSE)
                << "the plain copy succeeds where the replacement refused";
        }
    }
}

// Where the plain copy succeeds, so does the replacement, and the destination ends up with
// what the plain copy would have given it.
TEST_F(FileReplaceTest, SucceedsWhereThePlainCopySucceeds) {
    struct Row {
        const char* name;
        DWORD sourceAttributes;
        DWORD destinationAttributes;  // INVALID_FILE_ATTRIBUTES: no destination
        DWORD holderShare;            // 0: nobody holds the destination
    } rows[] = {
        {"new destination", FILE_ATTRIBUTE_NORMAL, INVALID_FILE_ATTRIBUTES, 0},
        {"plain destination", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL, 0},
        {"read-only source", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_NORMAL, 0},
        {"hidden source over hidden destination", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN, 0},
        {"system source over system destination", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM, 0},
        {"hidden source over plain destination", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, 0},
    };
    const std::string plainCopy = "C:\\Plain\\bn.tvp";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        ASSERT_TRUE(standin::WriteBytes(kSource, kNew));
        ASSERT_TRUE(SetFileAttributesA(kSource, row.sourceAttributes));
        ASSERT_TRUE(standin::MakeFolder("C:\\Game\\pac"));
        ASSERT_TRUE(standin::MakeFolder("C:\\Plain"));
        if (row.destinationAttributes != INVALID_FILE_ATTRIBUTES) {
            for (const std::string& path : {std::string(kDestination), plainCopy}) {
                ASSERT_TRUE(standin::WriteBytes(path, kOld));
                ASSERT_TRUE(SetFileAttributesA(path.c_str(), row.destinationAttributes));
            }
        }
        ASSERT_EQ(CopyFileA(kSource, plainCopy.c_str(), FALSE), TRUE);

        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
        EXPECT_EQ(Content(kDestination), kNew);
        EXPECT_EQ(GetFileAttributesA(kDestination), GetFileAttributesA(plainCopy.c_str()));
        EXPECT_FALSE(standin::Exists(kTemporary));
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

// The bytes reach the disk before the rename publishes them, whatever the source's attributes.
TEST_F(FileReplaceTest, FlushesTheTemporaryBeforeTheRename) {
    for (DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        SCOPED_TRACE(attributes);
        standin::Reset(hostRoot);
        Arrange();
        ASSERT_TRUE(SetFileAttributesA(kSource, attributes));
        size_t start = standin::CallLog().size();
        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
        std::vector<std::string> calls = CallsSince(start);
        auto flush = std::find(calls.begin(), calls.end(), "FlushFileBuffers");
        auto rename = std::find(calls.begin(), calls.end(), "MoveFileExA");
        EXPECT_TRUE(flush < rename && rename != calls.end());
    }
}

// A player's own entries under the temporary's names are neither deleted nor changed; the
// temporary takes the first free name.
TEST_F(FileReplaceTest, EntriesUnderTheTemporaryNamesAreLeftAlone) {
    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\pac\\~0.tmp", "player's notes"));
    ASSERT_TRUE(SetFileAttributesA("C:\\Game\\pac\\~0.tmp", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(standin::MakeFolder("C:\\Game\\pac\\~1.TMP"));
    ASSERT_TRUE(SetFileAttributesA("C:\\Game\\pac\\~1.TMP", FILE_ATTRIBUTE_HIDDEN));
    auto before = standin::Snapshot();

    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    auto after = standin::Snapshot();
    for (const auto& [path, entry] : before) {
        if (path.find("bn.tvp") == std::string::npos) {
            auto found = std::find_if(after.begin(), after.end(),
                                      [&](const auto& item) { return item.first == path; });
            ASSERT_NE(found, after.end()) << path;
            EXPECT_EQ(found->second, entry) << path;
        }
    }
    EXPECT_EQ(after.size(), before.size());  // the temporary ~2.tmp is gone again
}

// The last free name still serves; with every name taken the copy fails, and still nothing
// of the player's is touched.
TEST_F(FileReplaceTest, EveryTemporaryNameTakenFailsTheCopy) {
    for (char mark : std::string("0123456789abcdefghijklmnopqrstuvwxy")) {
        ASSERT_TRUE(standin::WriteBytes(std::string("C:\\Game\\pac\\~") + mark + ".tmp", "x"));
    }
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    EXPECT_EQ(standin::Snapshot().size(), before.size());

    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\pac\\~z.tmp", "x"));
    before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination), 0);
    EXPECT_EQ(standin::Snapshot(), before);
}

TEST_F(FileReplaceTest, AFolderInPlaceOfTheDestinationFails) {
    ASSERT_TRUE(standin::MakeFolder("C:\\Game\\pac\\update1.tvp"));
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, "C:\\Game\\pac\\update1.tvp"), 0);
    EXPECT_EQ(standin::Snapshot(), before);
}

TEST_F(FileReplaceTest, TheTemporaryFitsWhereverTheDestinationFits) {
    // A destination of 259 bytes, the longest path: its temporary is no longer.
    std::string folder = "C:\\" + std::string(249, 'p');
    std::string destination = folder + "\\bn.tvp";
    ASSERT_EQ(destination.size(), 259u);
    ASSERT_TRUE(standin::WriteBytes(destination, kOld));
    EXPECT_EQ(ReplaceFileAtomically(kSource, destination.c_str()), 1);
    EXPECT_EQ(Content(destination), kNew);
    EXPECT_FALSE(standin::Exists(folder + "\\~0.tmp"));
}

TEST_F(FileReplaceTest, TheTemporaryGoesBesideADestinationUnderADoubleByteFolder) {
    // ソ ends in 0x5C: that byte is no separator, the folder stays whole.
    std::string destination = Sjis("C:\\ソフト\\inst.ini");
    ASSERT_TRUE(standin::WriteBytes(destination, kOld));
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, destination.c_str()), 1);
    EXPECT_EQ(Content(destination), kNew);
    EXPECT_EQ(standin::Snapshot().size(), before.size());
}

// "D:inst.ini" lies in the current folder of drive D: the temporary must go there too, not
// into the current folder of the current drive, or the rename would cross drives.
TEST_F(FileReplaceTest, TheTemporaryOfADriveRelativeDestinationStaysOnItsDrive) {
    ASSERT_TRUE(standin::WriteBytes("D:\\inst.ini", kOld));
    ASSERT_TRUE(standin::MakeFolder("C:\\Update"));
    standin::SetCurrentDir("C:\\Update");
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, "D:inst.ini"), 1);
    EXPECT_EQ(Content("D:\\inst.ini"), kNew);
    EXPECT_EQ(standin::Snapshot().size(), before.size());
}

}  // namespace
