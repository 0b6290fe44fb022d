// A destination that another program holds open refuses the rename. A scanner lets go within
// milliseconds, so the rename is tried again for up to 900 ms before the file is overwritten in
// place; the in-place overwrite is flushed before its temporary goes, and a flush that fails
// fails the copy.
#include <algorithm>
#include <string>

#include "app/file_replace.h"
#include "tests/support/fixture.h"

namespace {

const char kSource[] = "C:\\Update\\data\\inst.ini";
const char kDestination[] = "C:\\Game\\inst.ini";
const char kTemporary[] = "C:\\Game\\~0.tmp";
const DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// "new ini"'s size and SHA-256 (sha256sum).
const PackageFileDigest kNewDigest =
    DigestFromHex(7, "baa22e5b492dad6b798b05fc19c99acc48892276bb8dd24892c435175c9e436c");

class HeldDestinationTest : public StandinTest {
protected:
    // The destination held by a viewer that shares reading and writing, for `holdMs` of the
    // updater's sleeping (never let go when negative).
    void HoldDestination(long holdMs) {
        FreshWorld();
        EXPECT_TRUE(standin::WriteBytes(kSource, "new ini"));
        EXPECT_TRUE(standin::WriteBytes(kDestination, "old ini"));
        int viewer = standin::HoldFile(kDestination, GENERIC_READ, kShareReadWrite);
        EXPECT_GT(viewer, 0);
        if (holdMs >= 0) {
            standin::ReleaseFileAfter(viewer, static_cast<DWORD>(holdMs));
        }
    }

    // The calls of the replacement.
    std::vector<std::string> Replace(int* result) {
        size_t start = standin::CallLog().size();
        *result = ReplaceFileAtomically(kSource, kDestination, kNewDigest);
        return CallsSince(start);
    }
};

TEST_F(HeldDestinationTest, TheRenameIsRetriedForAboutASecondBeforeTheCopyInPlace) {
    struct Row {
        const char* name;
        long holdMs;
        bool inPlace;
        DWORD sleptMs;
    } rows[] = {
        {"a scanner that lets go after 20 ms", 20, false, 25},
        {"a holder that lets go after 850 ms", 850, false, 900},
        {"a holder that keeps it 1 s", 1000, true, 900},
        {"a viewer that never lets go", -1, true, 900},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int result = 0;
        HoldDestination(row.holdMs);
        std::vector<std::string> calls = Replace(&result);
        EXPECT_EQ(result, 1);
        std::string bytes;
        EXPECT_TRUE(standin::ReadBytes(kDestination, &bytes));
        EXPECT_EQ(bytes, "new ini");
        EXPECT_FALSE(standin::Exists(kTemporary));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "CopyFileA"), row.inPlace ? 1 : 0);
        EXPECT_EQ(standin::SleptMilliseconds(), row.sleptMs);
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }
}

// The overwritten destination is flushed, by a handle of its own, before the temporary that
// still holds the complete copy is removed.
TEST_F(HeldDestinationTest, TheCopyInPlaceIsFlushedBeforeTheTemporaryGoes) {
    int result = 0;
    HoldDestination(-1);
    std::vector<std::string> calls = Replace(&result);
    EXPECT_EQ(result, 1);
    auto copy = std::find(calls.begin(), calls.end(), "CopyFileA");
    auto flush = std::find(copy, calls.end(), "FlushFileBuffers");
    auto removal = std::find(copy, calls.end(), "DeleteFileA");
    EXPECT_TRUE(copy < flush && flush < removal && removal != calls.end());
}

TEST_F(HeldDestinationTest, AFailedFlushOfTheCopyInPlaceFailsTheCopy) {
    int result = 0;
    HoldDestination(-1);
    standin::FailFunction("FlushFileBuffers", 2, false);  // the first is the temporary's
    Replace(&result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(standin::Exists(kTemporary));
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
