// Where the save files are: the mode word of the settings file and the special folders.
#include <algorithm>
#include <string>

#include <cstring>

#include "game/save_folder.h"
#include "tests/support/fixture.h"

namespace {

const char kInstallDir[] = "C:\\Games\\VN\\";
const char kSettingsPath[] = "C:\\Games\\VN\\tvcfg.dat";
const char kAppData[] = "C:\\Users\\A\\AppData\\Roaming";
const char kDocuments[] = "C:\\Users\\A\\Documents";

class SaveFolderTest : public StandinTest {
protected:
    // Both special folders are registered before each test so the lookups succeed. Tests that need
    // a failure replace them.
    void SetUp() override {
        StandinTest::SetUp();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
    }

    // Lookups of the application-data and documents folders that do not ask the shell to
    // create the folder.
    int SpecialFolderLookups() {
        // Only lookups of CSIDL_APPDATA (0x1A) and CSIDL_PERSONAL (0x5) with the create flag 0 are
        // counted.
        const auto& calls = standin::CallDetails();
        long found = 0;
        for (const char* call :
             {"SHGetSpecialFolderPathA 0x1A 0x0", "SHGetSpecialFolderPathA 0x5 0x0"}) {
            found += std::count(calls.begin(), calls.end(), call);
        }
        return static_cast<int>(found);
    }
};

// Modes 1 to 3 choose application data, documents, and the documents folder's My Games subfolder.
// A file of 84 bytes gives mode 0 while a file of 85 bytes ending in 2 gives mode 2. Words outside
// 0–3, including those with a higher byte set, are ignored. Bytes past 128 are never read.
TEST_F(SaveFolderTest, ModeWordChoosesTheFolder) {
    const std::string mode0 = "C:\\Games\\VN\\save\\";
    const std::string mode1 = "C:\\Users\\A\\AppData\\Roaming\\MORVALE_SaveData\\velmira\\save\\";
    const std::string mode2 = "C:\\Users\\A\\Documents\\MORVALE_SaveData\\velmira\\save\\";
    const std::string mode3 =
        "C:\\Users\\A\\Documents\\My Games\\MORVALE_SaveData\\velmira\\save\\";
    struct Row {
        const char* name;
        std::string settings;
        int modeBefore;
        int mode;
        std::string folder;
    } rows[] = {
        {"empty file", "", 0, 0, mode0},
        {"84 bytes", SettingsFile(84, 0, '\x01'), 0, 0, mode0},
        {"85 bytes ending in 2", SettingsFile(85, 2), 0, 2, mode2},
        {"mode 0", SettingsFile(128, 0), 0, 0, mode0},
        {"mode 1", SettingsFile(128, 1), 0, 1, mode1},
        {"mode 2", SettingsFile(128, 2), 0, 2, mode2},
        {"mode 3", SettingsFile(128, 3), 0, 3, mode3},
        {"mode 4 ignored", SettingsFile(128, 4), 0, 0, mode0},
        // A mode in the low byte with any higher byte set is no mode.
        {"mode 257 ignored", SettingsFile(128, 0x101), 0, 0, mode0},
        {"mode 0x10001 ignored", SettingsFile(128, 0x10001), 0, 0, mode0},
        {"mode 0x1000001 ignored", SettingsFile(128, 0x1000001), 0, 0, mode0},
        {"mode -1 ignored", SettingsFile(128, 0xFFFFFFFFu), 0, 0, mode0},
        {"an ignored word keeps the mode before", SettingsFile(128, 9), 2, 2, mode2},
        {"bytes past 128 unread", SettingsFile(128, 1) + std::string(64, '\x03'), 0, 1, mode1},
    };
    for (const Row& row : rows) {
        // Globals are cleared for each row, then SaveLocationMode is seeded so the "keeps the mode
        // before" row can show that an ignored word leaves it at 2.
        ResetUpdaterState();
        SaveLocationMode = row.modeBefore;
        ASSERT_TRUE(standin::WriteBytes(kSettingsPath, row.settings));
        EXPECT_EQ(ResolveSaveFolder(kInstallDir), 0) << row.name;
        EXPECT_EQ(SaveLocationMode, row.mode) << row.name;
        EXPECT_EQ(std::string(SaveFolder), row.folder) << row.name;
        EXPECT_EQ(std::string(AppDataFolder), kAppData) << row.name;
        EXPECT_EQ(std::string(DocumentsFolder), kDocuments) << row.name;
        // A readable settings file never raises a box, and its handle must be closed whatever the
        // mode.
        EXPECT_TRUE(standin::Boxes().empty()) << row.name;
        EXPECT_EQ(standin::OpenHandleCount(), 0) << row.name << ": settings file left open";
    }
}

// A missing settings file and one held with no sharing both stop with -1 and exactly one OK box
// that has no owner. SaveFolder is left empty and the mode at 0.
TEST_F(SaveFolderTest, ASettingsFileThatDoesNotOpenStopsWithOneBox) {
    struct Row {
        const char* name;
        bool create;
        DWORD holdShare;  // held by another process when not ~0
    } rows[] = {
        {"missing", false, ~0u},
        {"locked without sharing", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        ResetUpdaterState();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        int held = 0;
        if (row.create) {
            ASSERT_TRUE(standin::WriteBytes(kSettingsPath, SettingsFile(128, 1)));
            held = standin::HoldFile(kSettingsPath, GENERIC_READ | GENERIC_WRITE, row.holdShare);
            ASSERT_GT(held, 0);
        }
        EXPECT_EQ(ResolveSaveFolder(kInstallDir), -1);
        ASSERT_EQ(standin::Boxes().size(), 1u);
        const standin::Box& box = standin::Boxes()[0];
        EXPECT_EQ(Escaped(box.text), Escaped(expected::kSettingsMissing));
        EXPECT_EQ(Escaped(box.caption), Escaped(expected::kCapError));
        EXPECT_EQ(box.style, MB_OK);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(std::string(SaveFolder), "");
        EXPECT_EQ(SaveLocationMode, 0);
        EXPECT_EQ(SpecialFolderLookups(), 2);  // made before the file was tried
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        if (held) {
            standin::ReleaseFile(held);
        }
    }
}

// When both lookups fail, the folders stay empty and the save folder is just the suffix starting
// with its backslash. This is still success with no box.
TEST_F(SaveFolderTest, FailedFolderLookupsLeaveTheSuffixAlone) {
    standin::SetSpecialFolder(CSIDL_APPDATA, nullptr);
    standin::SetSpecialFolder(CSIDL_PERSONAL, nullptr);
    ASSERT_TRUE(standin::WriteBytes(kSettingsPath, SettingsFile(128, 1)));
    EXPECT_EQ(ResolveSaveFolder(kInstallDir), 0);
    EXPECT_EQ(std::string(SaveFolder), "\\MORVALE_SaveData\\velmira\\save\\");
    EXPECT_EQ(std::string(AppDataFolder), "");
    EXPECT_EQ(SpecialFolderLookups(), 2);
    EXPECT_TRUE(standin::Boxes().empty());
}

// Mode 3 appends 40 bytes to the documents folder, so 3 + 256 = 259 bytes become 299.
TEST_F(SaveFolderTest, TheLongestFolderFitsAndATooLongInstallFolderIsASettingsStop) {
    // A documents folder of 259 bytes gives the longest save folder: 299 bytes.
    std::string documents = "C:\\" + std::string(256, 'd');
    standin::SetSpecialFolder(CSIDL_PERSONAL, documents.c_str());
    ASSERT_TRUE(standin::WriteBytes(kSettingsPath, SettingsFile(128, 3)));
    EXPECT_EQ(ResolveSaveFolder(kInstallDir), 0);
    EXPECT_EQ(strlen(SaveFolder), 299u);

    // "\tvcfg.dat" after an install folder of 251 bytes does not fit a path: one box, -1.
    std::string longInstall = "C:\\" + std::string(247, 'i') + "\\";
    // An over-long settings path is handled like a settings file that will not open: -1 and the
    // settings-missing box.
    EXPECT_EQ(ResolveSaveFolder(longInstall.c_str()), -1);
    // The first call in this test raised no box, so the single box comes from the long install
    // folder.
    ASSERT_EQ(standin::Boxes().size(), 1u);
    EXPECT_EQ(Escaped(standin::Boxes()[0].text), Escaped(expected::kSettingsMissing));
}

}  // namespace
