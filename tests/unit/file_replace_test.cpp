// Replacing a game file all or nothing: the destination is the complete new file or the old
// file untouched, no temporary file is left behind either way, and nothing that was there
// before the call is deleted, renamed or given other attributes. Where another program holds
// the destination so that no rename can replace it, the result is the plain copy's.
//
// The refusals of hidden and system destinations are tested here on the stand-in, which
// follows Windows: Wine's CopyFileA overwrites both, so their end-to-end rows are the one
// documented exception (tests/platform_differences.md).
#include <algorithm>
#include <string>

#include "app/file_replace.h"
#include "sha256/hash.h"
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
// kNew's size and SHA-256 (sha256sum).
const PackageFileDigest kNewDigest =
    DigestFromHex(700 * 1024, "d679cfd897dd0cf95da7e40ea401a7631997f0bb306ee838c09082b9cd8a997a");
const std::string kOld = "old pack";
// The package file's last-write time, apart from any time a test run gives a file.
const long long kPackageTime = 132223968001234567LL;

const DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The size and SHA-256 of `bytes`, as the build computes them for a package file.
PackageFileDigest DigestOf(const std::string& bytes) {
    PackageFileDigest digest;
    digest.size = bytes.size();
    Sha256Context context;
    Sha256Begin(context);
    Sha256Add(context, bytes.data(), bytes.size());
    Sha256End(context, digest.sha256);
    return digest;
}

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
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    EXPECT_EQ(Content(kSource), kNew);

    ASSERT_EQ(DeleteFileA(kDestination), TRUE);
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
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
        {"read-only destination", [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_READONLY); },
         true},
        {"hidden destination", [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_HIDDEN); },
         true},
        {"system destination", [] { SetFileAttributesA(kDestination, FILE_ATTRIBUTE_SYSTEM); },
         true},
        {"destination held without write sharing",
         [] { standin::HoldFile(kDestination, GENERIC_READ, FILE_SHARE_READ); }, true},
        {"destination held for deletion, sharing everything",
         [] { standin::HoldFile(kDestination, DELETE, kShareAll); }, true},
        {"destination mapped by another program",
         [] { standin::HoldMappedFile(kDestination, GENERIC_READ, kShareReadWrite); }, true},
        {"source missing", [] { DeleteFileA(kSource); }, true},
        {"source held without read sharing",
         [] { standin::HoldFile(kSource, GENERIC_READ, FILE_SHARE_WRITE); }, true},
        {"a read fails part-way", [] { standin::FailFunction("ReadFile", 2, false); }, false},
        // The fourth read finds the end (three of 256 KiB hold kNew): failing there is a failed
        // read like any other, as the plain copy reports it, though every byte has come.
        {"the read that finds the end fails", [] { standin::FailFunction("ReadFile", 4, false); },
         false},
        // Not the package's bytes: nothing of them is published.
        // The first piece's verdict counts as much as the last's.
        {"source with one byte changed in its first buffer",
         [] { standin::WriteBytes(kSource, 'X' + kNew.substr(1)); }, false},
        {"source with one byte changed in its last buffer",
         [] { standin::WriteBytes(kSource, kNew.substr(0, kNew.size() - 1) + 'X'); }, false},
        {"source one byte short", [] { standin::WriteBytes(kSource, kNew.substr(1)); }, false},
        {"source one byte long", [] { standin::WriteBytes(kSource, kNew + 'N'); }, false},
        {"source empty", [] { standin::WriteBytes(kSource, ""); }, false},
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
        {"source time cannot be read", [] { standin::FailFunction("GetFileTime", 1, false); },
         false},
        {"temporary's time cannot be set", [] { standin::FailFunction("SetFileTime", 1, false); },
         false},
        // Only a holder's refusal is tried again: any other fails the copy at once, although
        // the next try would succeed.
        {"rename refused once by a full disk",
         [] { standin::FailFunction("MoveFileExA", 1, false, ERROR_DISK_FULL); }, false},
        {"rename refused once, its folder gone",
         [] { standin::FailFunction("MoveFileExA", 1, false, ERROR_PATH_NOT_FOUND); }, false},
        {"rename and the copy in place fail",
         [] {
             standin::FailFunction("MoveFileExA", 1, true);
             standin::FailFunction("CopyFileA", 1, false);
         },
         false},
        // The temporary has taken the read-only attribute: the cleanup must still remove it.
        {"rename and the copy in place fail, read-only source",
         [] {
             SetFileAttributesA(kSource, FILE_ATTRIBUTE_READONLY);
             standin::FailFunction("MoveFileExA", 1, true);
             standin::FailFunction("CopyFileA", 1, false);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        Arrange();
        row.arrange();
        auto before = standin::Snapshot();
        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 0);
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

        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
        EXPECT_EQ(Content(kDestination), kNew);
        EXPECT_EQ(GetFileAttributesA(kDestination), GetFileAttributesA(plainCopy.c_str()));
        EXPECT_FALSE(standin::Exists(kTemporary));
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

// A file of many pieces, the last one short, copied again and again: every piece is checked
// once, as it was written.
TEST_F(FileReplaceTest, EveryPieceOfALargeFileIsCheckedOnce) {
    std::string large(8 * 1024 * 1024 + 3, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    ASSERT_TRUE(standin::WriteBytes(kSource, large));
    PackageFileDigest digest = DigestOf(large);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, digest), 1);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
    EXPECT_EQ(Content(kDestination), large);
}

// The bytes reach the disk before the rename publishes them, whatever the source's attributes.
TEST_F(FileReplaceTest, FlushesTheTemporaryBeforeTheRename) {
    for (DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
        SCOPED_TRACE(attributes);
        standin::Reset(hostRoot);
        Arrange();
        ASSERT_TRUE(SetFileAttributesA(kSource, attributes));
        size_t start = standin::CallLog().size();
        EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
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

    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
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
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 1);
    EXPECT_EQ(Content(kDestination), kNew);
    EXPECT_EQ(standin::Snapshot().size(), before.size());

    ASSERT_TRUE(standin::WriteBytes("C:\\Game\\pac\\~z.tmp", "x"));
    before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, kDestination, kNewDigest), 0);
    EXPECT_EQ(standin::Snapshot(), before);
}

TEST_F(FileReplaceTest, AFolderInPlaceOfTheDestinationFails) {
    ASSERT_TRUE(standin::MakeFolder("C:\\Game\\pac\\update1.tvp"));
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, "C:\\Game\\pac\\update1.tvp", kNewDigest), 0);
    EXPECT_EQ(standin::Snapshot(), before);
}

TEST_F(FileReplaceTest, TheTemporaryFitsWhereverTheDestinationFits) {
    // A destination of 259 bytes, the longest path: its temporary is no longer.
    std::string folder = "C:\\" + std::string(249, 'p');
    std::string destination = folder + "\\bn.tvp";
    ASSERT_EQ(destination.size(), 259u);
    ASSERT_TRUE(standin::WriteBytes(destination, kOld));
    EXPECT_EQ(ReplaceFileAtomically(kSource, destination.c_str(), kNewDigest), 1);
    EXPECT_EQ(Content(destination), kNew);
    EXPECT_FALSE(standin::Exists(folder + "\\~0.tmp"));
}

TEST_F(FileReplaceTest, TheTemporaryGoesBesideADestinationUnderADoubleByteFolder) {
    // ソ ends in 0x5C: that byte is no separator, the folder stays whole.
    std::string destination = Sjis("C:\\ソフト\\inst.ini");
    ASSERT_TRUE(standin::WriteBytes(destination, kOld));
    auto before = standin::Snapshot();
    EXPECT_EQ(ReplaceFileAtomically(kSource, destination.c_str(), kNewDigest), 1);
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
    EXPECT_EQ(ReplaceFileAtomically(kSource, "D:inst.ini", kNewDigest), 1);
    EXPECT_EQ(Content("D:\\inst.ini"), kNew);
    EXPECT_EQ(standin::Snapshot().size(), before.size());
}

// Another program's hold on the package file or on the destination: its access and sharing,
// and whether it has a view of the file mapped. No access: nobody holds the file.
struct Hold {
    DWORD access;
    DWORD share;
    bool mapped;
};
const Hold kNobody = {0, 0, false};

struct HoldCase {
    std::string name;
    Hold source;
    Hold destination;
    DWORD sourceAttributes;
    DWORD destinationAttributes;  // INVALID_FILE_ATTRIBUTES: no destination
};

// What one copy left in its own folder: its result, every entry with content and attributes,
// and the destination's last-write time.
struct CopyEffect {
    int result;
    std::vector<std::pair<std::string, standin::Entry>> entries;
    long long destinationTime;
};

int HoldAs(const std::string& path, const Hold& hold) {
    if (hold.access == 0) {
        return 0;
    }
    return hold.mapped ? standin::HoldMappedFile(path, hold.access, hold.share)
                       : standin::HoldFile(path, hold.access, hold.share);
}

// Lays out the case under `folder`, holds the files, copies with `copy` and reads back.
CopyEffect CopyIn(const std::string& folder, const HoldCase& row,
                  int (*copy)(const char* source, const char* destination)) {
    const std::string source = folder + "\\data\\bn.tvp";
    const std::string destination = folder + "\\pac\\bn.tvp";
    EXPECT_TRUE(standin::WriteBytes(source, kNew));
    EXPECT_TRUE(standin::SetLastWriteTime(source, kPackageTime));
    EXPECT_TRUE(SetFileAttributesA(source.c_str(), row.sourceAttributes));
    EXPECT_TRUE(standin::MakeFolder(folder + "\\pac"));
    if (row.destinationAttributes != INVALID_FILE_ATTRIBUTES) {
        EXPECT_TRUE(standin::WriteBytes(destination, kOld));
        EXPECT_TRUE(standin::SetLastWriteTime(destination, kPackageTime - 1));
        EXPECT_TRUE(SetFileAttributesA(destination.c_str(), row.destinationAttributes));
    }
    int holds[] = {HoldAs(source, row.source), HoldAs(destination, row.destination)};
    CopyEffect effect;
    effect.result = copy(source.c_str(), destination.c_str());
    for (int id : holds) {
        standin::ReleaseFile(id);
    }
    for (const auto& [path, entry] : standin::Snapshot()) {
        if (path.compare(0, folder.size(), folder) == 0) {
            effect.entries.emplace_back(path.substr(folder.size()), entry);
        }
    }
    effect.destinationTime = standin::LastWriteTime(destination);
    return effect;
}

int PlainCopy(const char* source, const char* destination) {
    return CopyFileA(source, destination, FALSE) ? 1 : 0;
}

int CheckedReplace(const char* source, const char* destination) {
    return ReplaceFileAtomically(source, destination, kNewDigest);
}

// Every hold in every combination of reading, writing and deleting, shared or not, on either
// file, and the attribute cases: the replacement succeeds or fails exactly where the plain copy
// does and leaves the same files, attributes and last-write time. The stand-in's copy follows
// Windows' own (standin_test), hidden and system destinations included.
TEST_F(FileReplaceTest, MatchesThePlainCopyForEveryHoldAndAttribute) {
    std::vector<HoldCase> rows = {
        {"package file held for writing, sharing reading",
         {GENERIC_WRITE, FILE_SHARE_READ, false},
         kNobody,
         FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_ARCHIVE},
        {"destination held sharing everything",
         kNobody,
         {GENERIC_READ, kShareAll, false},
         FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_ARCHIVE},
        {"destination held for reading and writing without delete sharing",
         kNobody,
         {GENERIC_READ | GENERIC_WRITE, kShareReadWrite, false},
         FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_ARCHIVE},
        {"read-only package file over a held destination",
         kNobody,
         {GENERIC_READ, kShareReadWrite, false},
         FILE_ATTRIBUTE_READONLY,
         FILE_ATTRIBUTE_ARCHIVE},
        {"mapped destination",
         kNobody,
         {GENERIC_READ, kShareReadWrite, true},
         FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_ARCHIVE},
        {"destination held for deletion",
         kNobody,
         {DELETE, kShareAll, false},
         FILE_ATTRIBUTE_ARCHIVE,
         FILE_ATTRIBUTE_ARCHIVE},
    };
    const DWORD rights[] = {GENERIC_READ, GENERIC_WRITE, DELETE};
    const DWORD shares[] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};
    for (int accessBits = 1; accessBits < 8; ++accessBits) {
        for (int shareBits = 0; shareBits < 8; ++shareBits) {
            Hold hold = {0, 0, false};
            for (int bit = 0; bit < 3; ++bit) {
                hold.access |= (accessBits >> bit & 1) ? rights[bit] : 0;
                hold.share |= (shareBits >> bit & 1) ? shares[bit] : 0;
            }
            std::string mode =
                " access " + std::to_string(accessBits) + " share " + std::to_string(shareBits);
            rows.push_back({"package file held," + mode, hold, kNobody, FILE_ATTRIBUTE_ARCHIVE,
                            FILE_ATTRIBUTE_ARCHIVE});
            rows.push_back({"destination held," + mode, kNobody, hold, FILE_ATTRIBUTE_ARCHIVE,
                            FILE_ATTRIBUTE_ARCHIVE});
        }
    }
    const DWORD attributes[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY,
                                FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (DWORD source : attributes) {
        for (DWORD destination : attributes) {
            rows.push_back(
                {"attributes " + std::to_string(source) + " over " + std::to_string(destination),
                 kNobody, kNobody, source, destination});
        }
        rows.push_back({"attributes " + std::to_string(source) + ", new destination", kNobody,
                        kNobody, source, INVALID_FILE_ATTRIBUTES});
    }
    for (const HoldCase& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        CopyEffect plain = CopyIn("C:\\Plain", row, PlainCopy);
        CopyEffect replaced = CopyIn("C:\\Replaced", row, CheckedReplace);
        EXPECT_EQ(replaced.result, plain.result);
        EXPECT_EQ(replaced.entries, plain.entries);
        EXPECT_EQ(replaced.destinationTime, plain.destinationTime);
        if (plain.result == 1) {
            EXPECT_EQ(replaced.destinationTime, kPackageTime);
        }
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

}  // namespace
