// Whole runs of the updater through WinMain against a stand-in installation: the boxes shown,
// in order and byte for byte, the files replaced and deleted, and nothing else changed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/run_update.h"
#include "tests/support/fixture.h"
#include "tests/support/installation.h"
#include "tests/support/world.h"

namespace {

using namespace installation;

const std::string kLongInstallDir = "C:\\" + std::string(245, 'L') + "\\";  // 249 bytes

// One expected message box. Check compares caption, text and style exactly, and separately
// requires that every shown box has no owner window.
struct ExpectedBox {
    std::string caption;
    std::string text;
    UINT style;
};

// The style of both confirmation questions. Check compares styles bit for bit, so a question with
// other buttons or another icon fails.
const UINT kAsk = MB_YESNO | MB_ICONINFORMATION;

// The expected texts live in another file: build the boxes at run time, not at static start-up.
ExpectedBox NotInstalled(const std::string& caption) {
    // Only the caption varies (No1, No2 or No3), which tells which discovery step stopped the run.
    // The text and the single OK button are the same for all three.
    return {caption, expected::kNotInstalled, MB_OK};
}
// The two questions of every run that gets past the pre-update checks, in the order they must
// appear: detected, then start.
std::vector<ExpectedBox> Confirmations() {
    return {{expected::kCapUpdate, expected::kConfirmDetected, kAsk},
            {expected::kCapUpdate, expected::kConfirmStart, kAsk}};
}
// The usual shape of a run that reaches installing: both questions, then the one report box.
std::vector<ExpectedBox> ConfirmationsThen(const ExpectedBox& last) {
    std::vector<ExpectedBox> boxes = Confirmations();
    boxes.push_back(last);
    return boxes;
}
// Check expects RunUpdate to return kUpdateSucceeded only when a scenario's last box has the
// kCapDone caption. So only SuccessBox makes a scenario expect success; failed, cancelled and
// error endings all expect kUpdateStopped.
ExpectedBox SuccessBox() { return {expected::kCapDone, expected::kSuccess, MB_OK}; }
ExpectedBox FailedBox() { return {expected::kCapFailed, expected::kCopyFailed, MB_OK}; }
ExpectedBox CancelledBox() { return {expected::kCapCancelled, expected::kCancelled, MB_OK}; }

// Destinations relative to the install folder. Check matches them against
// InstalledFile::destination by exact string, so their spelling must match kInstalled.
const std::vector<std::string> kAllCopied = {"inst.ini", "pac\\bn.tvp", "pac\\update1.tvp"};
// Every save file the fixture plants for deletion. Check asserts that each of them exists in the
// snapshot before the run.
const std::vector<std::string> kSavesGone(std::begin(kSaveFilesDeleted),
                                          std::end(kSaveFilesDeleted));

// One row of the table. Rows are built by aggregate initialisation of the first six fields, so
// rows that need another folder, save mode or WinMain entry set those fields afterwards.
struct Scenario {
    std::string name;
    std::function<void()> setup;  // builds the world
    // Scripted replies to the questions, consumed in order. The list is empty when the run must
    // stop before asking anything.
    std::vector<int> answers;
    std::vector<ExpectedBox> boxes;
    std::vector<std::string> replaced;  // destinations, relative to kInstallDir
    std::vector<std::string> deleted;   // save files, relative to the mode-0 save folder
    // Must name the folder that setup installed into, because Check builds the expected
    // destinations and save paths from it.
    std::string installDir = kInstallDir;
    // The save mode passed to SaveFolderFor when Check locates the save files to expect deleted.
    int mode = 0;
    bool throughWinMain = false;  // else RunUpdate alone, whose status is checked
};

// Rewrites a file of the fixture with `change` applied to its bytes.
void ChangeBytes(const std::string& path, void (*change)(std::string& bytes)) {
    // A failed ASSERT here ends only this helper. The failure is still recorded and the caller
    // goes on.
    std::string bytes;
    ASSERT_TRUE(standin::ReadBytes(path, &bytes)) << path;
    change(bytes);
    ASSERT_TRUE(standin::WriteBytes(path, bytes)) << path;
}
// XOR with 1 changes one bit of the byte at size / 2; for a 10-byte file that is byte 5. The size
// stays the same, so only a byte-for-byte comparison can catch the change. The file must not be
// empty.
void FlipMiddleByte(std::string& bytes) { bytes[bytes.size() / 2] ^= 0x01; }
// One byte shorter. In the read-order test below, a size check alone rejects such a file before
// any of it is read.
void DropLastByte(std::string& bytes) { bytes.pop_back(); }
// Repeats the last byte, so the file grows by one and its earlier bytes stay as they were.
void AddOneByte(std::string& bytes) { bytes.push_back(bytes.back()); }

std::vector<Scenario> Scenarios() {
    const std::vector<int> yesYes = {IDYES, IDYES};
    const std::vector<ExpectedBox> success = ConfirmationsThen(SuccessBox());
    const std::vector<ExpectedBox> failed = ConfirmationsThen(FailedBox());
    // A template for runs that stop with an error before any question: the kCapError caption and
    // an OK button. The lambda below fills in the text and gives a one-box expectation.
    const ExpectedBox errorBox = {expected::kCapError, "", MB_OK};
    auto error = [errorBox](const std::string& text) {
        ExpectedBox box = errorBox;
        box.text = text;
        return std::vector<ExpectedBox>{box};
    };
    std::vector<Scenario> table = {
        // Discovery
        {"no registry key",
         [] { InstallFiles(); },
         {},
         {NotInstalled(expected::kCapErrorNo1)},
         {},
         {}},
        {"key only under the machine root",
         [] {
             InstallFiles();
             // The key is written only under HKEY_LOCAL_MACHINE, and the expectation is still "no
             // key". The updater therefore finds the key only under HKEY_CURRENT_USER.
             standin::RegSetValue(HKEY_LOCAL_MACHINE, kRegistryKey, "Dir", REG_SZ,
                                  std::string(kInstallDir) + '\0');
         },
         {},
         {NotInstalled(expected::kCapErrorNo1)},
         {},
         {}},
        {"key refuses full access",
         [] {
             Install();
             // The key exists, but opening it with full access is refused; that counts the same as
             // a missing key.
             standin::RegDenyFullAccess(HKEY_CURRENT_USER, kRegistryKey);
         },
         {},
         {NotInstalled(expected::kCapErrorNo1)},
         {},
         {}},
        {"key without value Dir",
         [] {
             InstallFiles();
             // The key is present, but its value is under another name than "Dir", so discovery
             // stops one step later, at No2.
             standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Path", REG_SZ,
                                  std::string(kInstallDir) + '\0');
         },
         {},
         {NotInstalled(expected::kCapErrorNo2)},
         {},
         {}},
        {"Dir of 261 bytes of text",
         [] {
             InstallFiles();
             // 3 + 257 + 1 = 261 bytes of text, or 262 with the terminator, which is more than the
             // value buffer takes. The value is refused as a whole rather than cut short.
             SetDir("C:\\" + std::string(257, 'x') + "\\");
         },
         {},
         {NotInstalled(expected::kCapErrorNo2)},
         {},
         {}},
        {"Dir of 261 bytes without terminator",
         [] {
             InstallFiles();
             // The same 261 bytes stored as binary with no terminator are refused as well, so the
             // length check does not depend on a terminator being present.
             standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Dir", REG_BINARY,
                                  "C:\\" + std::string(257, 'x') + "\\");
         },
         {},
         {NotInstalled(expected::kCapErrorNo2)},
         {},
         {}},
        {"Dir without trailing separator",
         [] {
             Install();
             // Without the trailing separator the probes become "C:\Games\Velmirainst.ini" and
             // "C:\Games\Velmirapac", which do not exist.
             SetDir("C:\\Games\\Velmira");
         },
         {},
         {NotInstalled(expected::kCapErrorNo3)},
         {},
         {}},
        {"inst.ini missing",
         [] {
             Install();
             DeleteFileA("C:\\Games\\Velmira\\inst.ini");
         },
         {},
         {NotInstalled(expected::kCapErrorNo3)},
         {},
         {}},
        {"pac missing",
         [] {
             InstallFiles();
             // inst.ini alone is not enough: discovery needs both probes to find something.
             SetDir("C:\\Other\\");
             standin::WriteBytes("C:\\Other\\inst.ini", "x");
         },
         {},
         {NotInstalled(expected::kCapErrorNo3)},
         {},
         {}},
        {"Dir of 260 bytes: the probes do not fit and count as missing",
         [] {
             InstallFiles();
             // 3 + 256 + 1 = 260 bytes. The folder plus "pac" would be 263 bytes and plus
             // "inst.ini" 268, so neither probe is made, and each counts as missing instead of
             // being sent cut short.
             SetDir("C:\\" + std::string(256, 'x') + "\\");
         },
         {},
         {NotInstalled(expected::kCapErrorNo3)},
         {},
         {}},
        {"pac is a file: discovery passes, the main pack does not open",
         [] {
             // The probe of "pac" only asks for attributes, so a file named pac passes discovery,
             // and an empty tvcfg.dat passes the settings check. Opening "pac\bn.tvp" then fails
             // because pac is no folder, and that failure is reported as the game possibly
             // running.
             InstallFiles();
             SetDir("C:\\Other\\");
             standin::WriteBytes("C:\\Other\\inst.ini", "x");
             standin::WriteBytes("C:\\Other\\pac", "x");
             standin::WriteBytes("C:\\Other\\tvcfg.dat", "");
         },
         {},
         error(expected::kGameMayBeRunning),
         {},
         {}},
        {"Dir stored as binary without terminator",
         [] {
             InstallFiles();
             // A binary value with no terminator, of normal length, is read as the folder, and the
             // whole update goes through.
             standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Dir", REG_BINARY, kInstallDir);
         },
         yesYes, success, kAllCopied, kSavesGone},
        {"Dir stored as a string without terminator",
         [] {
             InstallFiles();
             standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Dir", REG_SZ, kInstallDir);
         },
         yesYes, success, kAllCopied, kSavesGone},

        // Pre-update checks, each also with a later check failing: the first stop wins.
        {"settings file missing",
         [] {
             // The game also looks running here, yet the settings error is the only box: the
             // settings check comes before the running-game check.
             Install();
             DeleteFileA("C:\\Games\\Velmira\\tvcfg.dat");
             // The instance name is the full path of velmira.exe in lower case, with every
             // backslash replaced by a colon.
             standin::HoldMutex("c::games:velmira:velmira.exe");
             standin::OpenWindow("c::games:velmira:velmira.exe", "Velmira");
         },
         {},
         error(expected::kSettingsMissing),
         {},
         {}},
        {"game running",
         [] {
             // The package is also incomplete here, but the running-game check comes first and its
             // error is the only box.
             Install();
             DeleteFileA("C:\\Download\\VelmiraUpdate\\data\\inst.ini");
             standin::HoldMutex("c::games:velmira:velmira.exe");
             standin::OpenWindow("c::games:velmira:velmira.exe", "Velmira");
         },
         {},
         error(expected::kGameRunning),
         {},
         {}},
        {"running-game probe fails",
         [] {
             Install();
             // An event already holds the instance name, so the mutex probe cannot be made, and
             // that counts as a running game.
             standin::HoldEvent("c::games:velmira:velmira.exe");
         },
         {},
         error(expected::kGameRunning),
         {},
         {}},
        {"mutex without window is no running game",
         [] {
             Install();
             // A mutex with no open game window is not taken as a running game. The running case
             // above needs both the mutex and the window.
             standin::HoldMutex("c::games:velmira:velmira.exe");
         },
         yesYes, success, kAllCopied, kSavesGone},
        {"main pack missing",
         [] {
             Install();
             // A missing main pack is reported before the incomplete package, which is also broken
             // here.
             DeleteFileA("C:\\Games\\Velmira\\pac\\bn.tvp");
             DeleteFileA("C:\\Download\\VelmiraUpdate\\data\\inst.ini");
         },
         {},
         error(expected::kGameMayBeRunning),
         {},
         {}},
        // The probe only reads: a read-only main pack (and settings file) is no running game;
        // only the copy over the read-only pack fails.
        {"read-only main pack and settings file",
         [] {
             // The running-game probe opens the main pack only for reading, so the read-only flag
             // does not stop it. Only the later copy over bn.tvp fails; inst.ini and update1.tvp
             // are still replaced and the saves are still deleted.
             Install();
             for (const char* name : {"pac\\bn.tvp", "tvcfg.dat"}) {
                 SetFileAttributesA((std::string(kInstallDir) + name).c_str(),
                                    FILE_ATTRIBUTE_READONLY);
             }
         },
         yesYes,
         failed,
         {"inst.ini", "pac\\update1.tvp"},
         kSavesGone},
        {"main pack held without sharing",
         [] {
             Install();
             // The holder shares nothing, so the updater's own open of the main pack fails, and
             // the run reports the game as possibly running.
             standin::HoldFile("C:\\Games\\Velmira\\pac\\bn.tvp", GENERIC_READ, 0);
         },
         {},
         error(expected::kGameMayBeRunning),
         {},
         {}},
        {"package folder missing",
         [] {
             Install();
             // The package entries are looked up relative to the current directory. With
             // C:\Download as the current directory, "data\..." resolves one folder too high, and
             // nothing there is found.
             standin::SetCurrentDir("C:\\Download");
         },
         {},
         error(expected::kPackageIncomplete),
         {},
         {}},
        {"started in another folder than the package's",
         [] {
             Install();
             standin::MakeFolder("C:\\Elsewhere");
             standin::SetCurrentDir("C:\\Elsewhere");
         },
         {},
         error(expected::kPackageIncomplete),
         {},
         {}},
        {"update pack missing from the package",
         [] {
             Install();
             // Every package entry must exist before any question is asked.
             DeleteFileA("C:\\Download\\VelmiraUpdate\\data\\pac\\update1.tvp");
         },
         {},
         error(expected::kPackageIncomplete),
         {},
         {}},

        // Confirmation, installation and report
        {"cancel at the first confirmation",
         [] { Install(); },
         {IDNO},
         {Confirmations()[0], CancelledBox()},
         {},
         {}},
        {"cancel at the second confirmation",
         [] { Install(); },
         {IDYES, IDNO},
         ConfirmationsThen(CancelledBox()),
         {},
         {}},
        // The updater's opens grant reading and writing to others: a program holding the
        // main pack and the settings file that way (a viewer, a backup tool) stops nothing.
        {"main pack and settings held open with read and write sharing",
         [] {
             // The holder asks for reading and writing and shares both, so the updater's opens
             // succeed. Answering No at the first question shows that no check stopped the run.
             Install();
             for (const char* name : {"pac\\bn.tvp", "tvcfg.dat"}) {
                 standin::HoldFile(std::string(kInstallDir) + name, GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE);
             }
         },
         {IDNO},
         {Confirmations()[0], CancelledBox()},
         {},
         {}},
        {"full update", [] { Install(); }, yesYes, success, kAllCopied, kSavesGone},
        {"confirmations that fail to show go on",
         [] { Install(); },
         {0, 0},
         success,
         kAllCopied,
         kSavesGone},
        {"update pack not yet installed is created",
         [] {
             Install();
             // A destination that does not exist yet is simply created by the copy.
             DeleteFileA("C:\\Games\\Velmira\\pac\\update1.tvp");
         },
         yesYes, success, kAllCopied, kSavesGone},
        {"read-only inst.ini: the others are copied and the saves still go",
         [] {
             Install();
             // Only the copy over inst.ini fails. The other two copies are made, the saves are
             // still deleted, and the report is the failure box.
             SetFileAttributesA("C:\\Games\\Velmira\\inst.ini", FILE_ATTRIBUTE_READONLY);
         },
         yesYes,
         failed,
         {"pac\\bn.tvp", "pac\\update1.tvp"},
         kSavesGone},
        {"a copy whose write fails leaves the old file whole",
         [] {
             Install();
             // The failing write falls in the copy of inst.ini, the only destination the
             // expectation leaves unchanged. That destination keeps its old bytes whole.
             standin::FailFunction("WriteFile", 1, false);
         },
         yesYes,
         failed,
         {"pac\\bn.tvp", "pac\\update1.tvp"},
         kSavesGone},
        {"a folder in place of the update pack",
         [] {
             Install();
             DeleteFileA("C:\\Games\\Velmira\\pac\\update1.tvp");
             // A folder cannot be replaced by the rename, so the update pack's copy fails while
             // the other two copies succeed.
             standin::MakeFolder("C:\\Games\\Velmira\\pac\\update1.tvp");
         },
         yesYes,
         failed,
         {"inst.ini", "pac\\bn.tvp"},
         kSavesGone},
        {"a read-only save file stays",
         [] {
             Install();
             // The deletion of the read-only a.sd fails, and the run goes on to the other save
             // files and still reports success.
             SetFileAttributesA("C:\\Games\\Velmira\\save\\a.sd", FILE_ATTRIBUTE_READONLY);
         },
         yesYes,
         success,
         kAllCopied,
         {"B.SD", "Z.sD"}},
        {"the lister fails: copies made, no save deleted, no box",
         [] {
             Install();
             // Both questions are the only boxes, and the last one is not kCapDone, so Check
             // expects kUpdateStopped even though all three copies are made.
             standin::FailFunction("HeapAlloc", 1, true);
         },
         yesYes,
         Confirmations(),
         kAllCopied,
         {}},
        {"no save folder at all",
         [] {
             Install();
             // With no save folder there is nothing to list or delete, and the update still
             // reports success.
             std::filesystem::remove_all(standin::HostPath("C:\\Games\\Velmira\\save"));
         },
         yesYes,
         success,
         kAllCopied,
         {}},
        {"save folder longer than a path: nothing deleted",
         [] {
             Install();
             // The documents folder is 3 + 256 = 259 bytes. A save folder below it, with its
             // separator, is past the 260 bytes the lister takes, so no save file is deleted while
             // the three copies still succeed.
             standin::WriteBytes("C:\\Games\\Velmira\\tvcfg.dat", SettingsFile(128, 3));
             std::string documents = "C:\\" + std::string(256, 'd');
             standin::SetSpecialFolder(CSIDL_PERSONAL, documents.c_str());
         },
         yesYes,
         success,
         kAllCopied,
         {}},
    };
    // Only the bytes the exe was built for are installed: each package file that differs, or
    // cannot be opened or read, stops before the first question, and nothing changes.
    for (const InstalledFile& file : kInstalled) {
        // The path of this source file in the package, which each damage below is applied to.
        const std::string source = std::string(kPackageDir) + "\\" + file.source;
        // Every damage here must stop the run with the incomplete-package error before the first
        // question, and leave the disk exactly as setup built it.
        const std::vector<std::pair<std::string, std::function<void()>>> damages = {
            {"one byte flipped", [source] { ChangeBytes(source, FlipMiddleByte); }},
            {"one byte short", [source] { ChangeBytes(source, DropLastByte); }},
            {"one byte long", [source] { ChangeBytes(source, AddOneByte); }},
            {"a folder in its place",
             [source] {
                 DeleteFileA(source.c_str());
                 standin::MakeFolder(source);
             }},
            {"held open without read sharing",
             [source] { standin::HoldFile(source, GENERIC_READ | GENERIC_WRITE, 0); }},
        };
        // The init-capture copies the structured binding into the lambda, because a structured
        // binding itself cannot be captured before C++20.
        for (const auto& [damage, apply] : damages) {
            table.push_back({std::string(file.source) + ": " + damage,
                             [apply = apply] {
                                 Install();
                                 apply();
                             },
                             {},
                             error(expected::kPackageIncomplete),
                             {},
                             {}});
        }
    }
    // A program holding a package file as the copy holds its source (a download manager
    // still writing it, sharing reading and writing) stops neither the check nor the copy.
    table.push_back({"package file held for writing, sharing reading and writing",
                     [] {
                         Install();
                         // The updater's read opens share writing, so this writer stops neither
                         // the check of this file nor its copy, and the full update succeeds.
                         standin::HoldFile(std::string(kPackageDir) + "\\data\\inst.ini",
                                           GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
                     },
                     yesYes, success, kAllCopied, kSavesGone});
    table.push_back({"the size of a package file cannot be read",
                     [] {
                         Install();
                         // A size that cannot be read counts as a package that cannot be checked,
                         // and the run stops before any question.
                         standin::FailFunction("GetFileSizeEx", 2, false);
                     },
                     {},
                     error(expected::kPackageIncomplete),
                     {},
                     {}});
    // The settings file takes the first read, inst.ini the next two (its bytes, then the end).
    table.push_back({"a read of the main pack fails",
                     [] {
                         Install();
                         standin::FailFunction("ReadFile", 4, false);
                     },
                     {},
                     error(expected::kPackageIncomplete),
                     {},
                     {}});
    // Modes 1 to 3 put the saves outside the install folder. mode is set after construction,
    // because aggregate initialisation of the row stops before that field, and Check needs it to
    // find the saves to expect deleted.
    for (int mode = 1; mode <= 3; ++mode) {
        Scenario inMode = {"full update, saves in another folder",
                           [mode] { Install(kInstallDir, mode); },
                           yesYes,
                           success,
                           kAllCopied,
                           kSavesGone};
        inMode.mode = mode;
        table.push_back(inMode);
    }
    // Through WinMain: the guard is the name in the session's own namespace, where "Local\"
    // leads too; an updater in another session ("Global\") is no reason to stop.
    std::vector<Scenario> guarded = {
        {"another updater holds the guard",
         [] {
             // The guard is held under its plain name, so the run ends with no box and no change
             // at all, and WinMain still returns 0.
             Install();
             standin::HoldMutex("TAVRIN_Updater");
         },
         {},
         {},
         {},
         {}},
        {"another updater holds the guard under its session prefix",
         [] {
             Install();
             // The name with the session prefix is the same object, and the run stops silently in
             // the same way.
             standin::HoldMutex("Local\\TAVRIN_Updater");
         },
         {},
         {},
         {},
         {}},
        {"the name is taken only in the global namespace",
         [] {
             Install();
             // A name held only in the global namespace does not count as another updater, so the
             // full update goes through.
             standin::HoldMutex("Global\\TAVRIN_Updater");
         },
         yesYes, success, kAllCopied, kSavesGone},
        {"no guard: the name is held by another kind of object",
         [] {
             Install();
             // An event under the guard's name does not stop the run; the update proceeds as if no
             // guard were held.
             standin::HoldEvent("TAVRIN_Updater");
         },
         yesYes, success, kAllCopied, kSavesGone},
    };
    for (Scenario& scenario : guarded) {
        // These rows must go through WinMain, because only there is the guard taken; RunUpdate
        // alone would never meet it.
        scenario.throughWinMain = true;
        table.push_back(scenario);
    }
    Scenario longDir = {"long install folder: the update pack's path does not fit",
                        [] { Install(kLongInstallDir); },
                        yesYes,
                        failed,
                        {"inst.ini", "pac\\bn.tvp"},
                        kSavesGone};
    // Destinations and save paths are built from this folder, so it must be the one setup
    // installed into.
    longDir.installDir = kLongInstallDir;
    table.push_back(longDir);
    return table;
}

// The fixture writes every name in the case it is looked up with.
std::string KeyOf(const std::string& windowsPath) { return WorldKey(windowsPath); }

class ProcedureTest : public StandinTest {
protected:
    // Both special folders are set before each test body, so a test that only calls Install()
    // still finds them.
    void SetUp() override {
        StandinTest::SetUp();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
    }

    // Runs the updater once and checks boxes, exit code and every change on disk.
    void Check(const Scenario& scenario) {
        // The save mode is part of the trace, because the same scenario name appears for each of
        // the modes 1 to 3.
        SCOPED_TRACE(scenario.name + " (save mode " + std::to_string(scenario.mode) + ")");
        standin::ScriptAnswers(scenario.answers);
        // The expected world starts as a snapshot taken before the run and is then edited to what
        // the run must leave.
        World want = TakeWorld();
        // Each destination that must be replaced is expected to end up as an exact copy of its
        // package source entry, as the snapshot records it.
        for (const InstalledFile& file : kInstalled) {
            if (std::find(scenario.replaced.begin(), scenario.replaced.end(), file.destination) ==
                scenario.replaced.end()) {
                continue;
            }
            std::string source = std::string(kPackageDir) + "\\" + file.source;
            standin::Entry entry = want.at(KeyOf(source));
            want[KeyOf(scenario.installDir + file.destination)] = entry;
        }
        for (const std::string& name : scenario.deleted) {
            std::string save = SaveFolderFor(scenario.mode, scenario.installDir) + name;
            // erase must remove exactly one entry. A name in the table that is not in the world
            // fails here, instead of silently expecting nothing to go.
            ASSERT_EQ(want.erase(KeyOf(save)), 1u) << "no save file " << save;
        }

        if (scenario.throughWinMain) {
            EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
        } else {
            // 0 only for an update that reports success.
            bool succeeds =
                !scenario.boxes.empty() && scenario.boxes.back().caption == expected::kCapDone;
            // Checking the status of RunUpdate directly bypasses the guard in WinMain, which only
            // the throughWinMain rows exercise.
            EXPECT_EQ(RunUpdate(), succeeds ? kUpdateSucceeded : kUpdateStopped);
        }

        const auto& boxes = standin::Boxes();
        // The loop runs up to the longer of the two lists, so every missing or extra box is named
        // by its caption while the pairs that exist are still compared.
        for (size_t i = 0; i < std::max(boxes.size(), scenario.boxes.size()); ++i) {
            if (i >= boxes.size() || i >= scenario.boxes.size()) {
                ADD_FAILURE() << "box " << i << ": "
                              << (i >= boxes.size()
                                      ? "expected but not shown: " + Utf8(scenario.boxes[i].caption)
                                      : "shown but not expected: " + Utf8(boxes[i].caption));
                continue;
            }
            EXPECT_EQ(Escaped(boxes[i].caption), Escaped(scenario.boxes[i].caption)) << "box " << i;
            EXPECT_EQ(Escaped(boxes[i].text), Escaped(scenario.boxes[i].text))
                << "box " << i << ", expected: " << Utf8(scenario.boxes[i].text);
            EXPECT_EQ(boxes[i].style, scenario.boxes[i].style) << "box " << i;
            // Every box must be shown without an owner window.
            EXPECT_EQ(boxes[i].owner, nullptr) << "box " << i;
        }

        // Any entry added, removed or changed beyond the edits above is reported, one failure
        // each.
        for (const std::string& difference : Differences(want, TakeWorld())) {
            ADD_FAILURE() << difference;
        }
        // Every run, whether it succeeded or stopped, must close all its handles and free all its
        // heap blocks.
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        EXPECT_EQ(standin::HeapBlocksOutstanding(), 0);
    }
};

TEST_F(ProcedureTest, EveryScenarioShowsItsBoxesAndChangesOnlyWhatItShould) {
    for (const Scenario& scenario : Scenarios()) {
        // Each scenario starts from a fresh world, with the special folders set again after it, as
        // in SetUp.
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        scenario.setup();
        Check(scenario);
    }
}

// A second updater started while the first shows a box ends at once, silently; the first goes
// on. The second runs in a forked child: a process of its own that sees the same named objects.
int secondUpdaterExit = -1;
void StartSecondUpdater(const standin::Box&) {
    // The hook removes itself first, so only the first box starts a child; the child inherits an
    // empty hook.
    standin::SetBoxHook(nullptr);
    size_t boxesBefore = standin::Boxes().size();
    // After fork the child holds copies of the box log, and it sees the same named objects as the
    // parent, so the guard the first updater holds is visible to it.
    pid_t child = fork();
    if (child == 0) {
        int result = WinMain(nullptr, nullptr, const_cast<char*>("/again"), 1);
        // The child exits 0 only if its WinMain returned 0 and it added no box to its copy of the
        // log. _exit skips the test framework's exit handlers in the child.
        _exit(result == 0 && standin::Boxes().size() == boxesBefore ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -1 when the child did not exit normally, for example after a signal.
    secondUpdaterExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProcedureTest, OneUpdaterAtATime) {
    Install();
    standin::SetBoxHook(StartSecondUpdater);
    standin::ScriptAnswers({IDNO});
    EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
    EXPECT_EQ(secondUpdaterExit, 0) << "the second updater showed a box or did not return 0";
    // The first run was answered No at its first question: one question, then the cancellation.
    ASSERT_EQ(standin::Boxes().size(), 2u);  // the first's question and its cancellation
    EXPECT_EQ(Escaped(standin::Boxes()[1].caption), Escaped(expected::kCapCancelled));
    // The guard is released once the first updater returns, so a later run can take it.
    EXPECT_FALSE(standin::ObjectExists("TAVRIN_Updater"));

    // Boxes accumulate across runs: 2 from the first run and 3 from this one make 5, with the
    // success report at index 4.
    ResetUpdaterState();
    standin::ScriptAnswers({IDYES, IDYES});
    EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
    ASSERT_EQ(standin::Boxes().size(), 5u);
    EXPECT_EQ(Escaped(standin::Boxes()[4].text), Escaped(expected::kSuccess));
}

TEST_F(ProcedureTest, AtMost8192SaveFilesGoInTheOrderFound) {
    Install();
    const std::string saves = "C:\\Games\\Velmira\\save\\";
    const std::string host = standin::HostPath(saves);
    // 8200 files are written straight to the host folder; with a.sd, B.SD and Z.sD from the
    // fixture that makes 8203 saves.
    for (int i = 0; i < 8200; ++i) {
        std::ofstream(host + "/s" + std::to_string(i) + ".sd") << "x";
    }
    // The first 8192 matching files of the enumeration go, whatever their names.
    std::vector<std::string> enumerated;
    WIN32_FIND_DATAA entry;
    // The platform's own enumeration gives the order the updater sees; that order may differ from
    // the order of the names.
    HANDLE find = FindFirstFileA((saves + "*.*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        std::string name = entry.cFileName;
        std::string tail = name.size() >= 3 ? name.substr(name.size() - 3) : "";
        // The extension comparison ignores ASCII case, so B.SD and Z.sD count as saves.
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        bool isSave = tail == ".sd";
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isSave) {
            enumerated.push_back(name);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    ASSERT_EQ(enumerated.size(), 8203u);  // with a.sd, B.SD and Z.sD

    standin::ScriptAnswers({IDYES, IDYES});
    EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
    for (size_t i = 0; i < enumerated.size(); ++i) {
        // Exactly the first 8192 files in enumeration order are gone, and the remaining 11 still
        // exist.
        EXPECT_EQ(standin::Exists(saves + enumerated[i]), i >= 8192) << enumerated[i];
    }
    EXPECT_EQ(Escaped(standin::Boxes().back().text), Escaped(expected::kSuccess));
    // Even with more saves than are deleted, every heap block of the lister is freed.
    EXPECT_EQ(standin::HeapBlocksOutstanding(), 0);
}

// Upper-case hex with no padding: GENERIC_WRITE gives "0x40000000". This is the form the expected
// call lines below are written in.
std::string Hex(DWORD value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Changes only 'A' to 'Z'. Bytes of double-byte characters, which are not in that range, stay as
// they are.
std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// What a full update does to the disk, in order, with the flags that only the real platform
// honours: each game file is written into a new temporary beside it and renamed over it in one
// step that reaches the disk before it returns; the save files go only after the three
// copies, one by one in the order the platform enumerated them, never sorted.
TEST_F(ProcedureTest, AFullUpdateChangesTheDiskInThisOrder) {
    Install();
    const std::string saves = std::string(kInstallDir) + "save\\";
    // With the fixture's three saves this makes 10. "e.sd.sd" counts, because only its last three
    // characters are compared.
    for (const char* name : {"m.sd", "c.sd", "x.sd", "k.sd", "q.sd", "e.sd.sd", "t.sd"}) {
        standin::WriteBytes(saves + name, "save");
    }
    std::vector<std::string> deletions;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((saves + "*.*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        std::string name = LowerAscii(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name.size() >= 3 &&
            name.compare(name.size() - 3, 3, ".sd") == 0) {
            // Each deletion is expected with its listed path in lower case, as the lister returns
            // it.
            deletions.push_back("DeleteFileA " + LowerAscii(saves) + "\\" + name);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    ASSERT_EQ(deletions.size(), 10u);
    // If the host listed the files in sorted order, an updater that sorted them would pass just
    // the same, so the test refuses to run on such a host.
    ASSERT_FALSE(std::is_sorted(deletions.begin(), deletions.end()))
        << "the host enumerates in sorted order: the test cannot tell the orders apart";

    std::vector<std::string> want;
    for (const InstalledFile& file : kInstalled) {
        std::string destination = std::string(kInstallDir) + file.destination;
        // The temporary lies in the same folder as its destination, so the rename below stays
        // within one folder.
        std::string temporary = destination.substr(0, destination.rfind('\\') + 1) + "~0.tmp";
        // CREATE_NEW fails when the name already exists, so each temporary is a new file and never
        // opens a file that is already there. Only deletion is shared while it is being written.
        want.push_back("CreateFileA " + temporary + " " + Hex(GENERIC_WRITE) + " " +
                       Hex(FILE_SHARE_DELETE) + " " + Hex(CREATE_NEW) + " " +
                       Hex(FILE_ATTRIBUTE_NORMAL));
        // The rename replaces the old file in one step, and write-through makes the call return
        // only after the move has reached the disk.
        want.push_back("MoveFileExA " + temporary + " " + destination + " " +
                       Hex(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
    want.insert(want.end(), deletions.begin(), deletions.end());

    standin::ScriptAnswers({IDYES, IDYES});
    size_t start = standin::CallDetails().size();
    EXPECT_EQ(WinMain(nullptr, nullptr, const_cast<char*>(""), 1), 0);
    // The calls that change the disk: creating opens, attribute changes, renames, deletions.
    std::vector<std::string> effects;
    for (size_t i = start; i < standin::CallDetails().size(); ++i) {
        const std::string& call = standin::CallDetails()[i];
        const std::string function = call.substr(0, call.find(' '));
        // Only opens with OPEN_EXISTING cannot create a file; every other CreateFileA counts as an
        // effect on the disk.
        bool creates = function == "CreateFileA" &&
                       call.find(" " + Hex(OPEN_EXISTING) + " ") == std::string::npos;
        // CopyFileA is listed so that any use of it shows up as an unexpected call.
        if (creates || function == "SetFileAttributesA" || function == "MoveFileExA" ||
            function == "DeleteFileA" || function == "CopyFileA") {
            effects.push_back(call);
        }
    }
    EXPECT_EQ(effects, want);
    EXPECT_EQ(Escaped(standin::Boxes().back().text), Escaped(expected::kSuccess));
}

TEST_F(ProcedureTest, BothInstallProbesAndAllFourPackageEntriesAreAlwaysAsked) {
    // "inst.ini" missing: "pac" is still probed. The package folder missing: its three files
    // are still asked. Counted as attribute queries in the platform call log.
    struct Row {
        const char* name;
        void (*arrange)();
        long queries;
    } rows[] = {
        {"inst.ini missing", [] { DeleteFileA("C:\\Games\\Velmira\\inst.ini"); }, 2},
        {"package missing", [] { standin::SetCurrentDir("C:\\"); }, 2 + 4},
    };
    for (const Row& row : rows) {
        standin::Reset(hostRoot);
        ResetUpdaterState();
        Install();
        row.arrange();
        size_t logged = standin::CallLog().size();
        // The exit code is not checked here; only the attribute queries made during the run are
        // counted.
        WinMain(nullptr, nullptr, const_cast<char*>(""), 1);
        const auto& log = standin::CallLog();
        // inst.ini missing gives 2: both install probes, and nothing after them. With the package
        // folder missing the count is 6: the two probes, then the package folder and its three
        // files.
        EXPECT_EQ(
            std::count(log.begin() + static_cast<long>(logged), log.end(), "GetFileAttributesA"),
            row.queries)
            << row.name;
    }
}

// The package checked at the start may be changed before it is copied (by a program of the
// player's, at the first question): the copy of the changed file checks the bytes it writes
// and fails without publishing any of them; the other copies, the save clearing and the
// failure report follow.
std::string changedSource;
void (*changeAtFirstQuestion)(std::string& bytes) = nullptr;
// Runs at the first box only, because it removes itself. It changes the package file after the
// package check has passed.
void ChangeSourceAtTheQuestion(const standin::Box&) {
    standin::SetBoxHook(nullptr);
    ChangeBytes(changedSource, changeAtFirstQuestion);
}

TEST_F(ProcedureTest, APackageFileChangedAfterTheCheckIsNotInstalled) {
    const std::pair<const char*, void (*)(std::string&)> changes[] = {
        {"one byte flipped", FlipMiddleByte},
        {"one byte short", DropLastByte},
        {"one byte long", AddOneByte},
    };
    for (const InstalledFile& changed : kInstalled) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(changed.source) + ": " + what);
            FreshWorld();
            standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
            standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
            Install();
            World want = TakeWorld();
            changedSource = std::string(kPackageDir) + "\\" + changed.source;
            changeAtFirstQuestion = change;
            standin::SetBoxHook(ChangeSourceAtTheQuestion);
            standin::ScriptAnswers({IDYES, IDYES});

            // The report is the failure box, so RunUpdate returns kUpdateStopped.
            EXPECT_EQ(RunUpdate(), kUpdateStopped);

            std::vector<std::string> boxes;
            for (const standin::Box& box : standin::Boxes()) {
                boxes.push_back(Escaped(box.text));
            }
            EXPECT_EQ(boxes, (std::vector<std::string>{Escaped(expected::kConfirmDetected),
                                                       Escaped(expected::kConfirmStart),
                                                       Escaped(expected::kCopyFailed)}));
            World got = TakeWorld();
            for (const InstalledFile& file : kInstalled) {
                std::string source = std::string(kPackageDir) + "\\" + file.source;
                std::string destination = std::string(kInstallDir) + file.destination;
                // The elements are compared by address, which picks out the one entry of
                // kInstalled whose source was changed.
                if (&file == &changed) {
                    // The changed source is expected as it was left after the change. Its
                    // destination gets no entry here and stays as before, with none of the changed
                    // bytes written to it.
                    want[KeyOf(source)] = got.at(KeyOf(source));  // the change itself
                } else {
                    // Each untouched file is still copied from the bytes in its package.
                    want[KeyOf(destination)] = want.at(KeyOf(source));
                }
            }
            // The saves are deleted even though one copy failed.
            for (const char* name : kSaveFilesDeleted) {
                want.erase(KeyOf(SaveFolderFor(0) + name));
            }
            for (const std::string& difference : Differences(want, got)) {
                ADD_FAILURE() << difference;
            }
            EXPECT_EQ(standin::OpenHandleCount(), 0);
        }
    }
}

// The package's files are opened only once every earlier check has passed and all four
// package entries exist; then each is opened as the copy opens it, for reading with reading,
// writing and deletion shared, and its size is asked before it is read: a file of the wrong
// size is never read, and the check stops at the first file that differs.
TEST_F(ProcedureTest, PackageFilesAreReadOnlyAfterEveryEarlierCheckPassed) {
    struct Row {
        const char* name;
        void (*arrange)();
        // For "main pack of the package one byte short": inst.ini is opened, sized and read;
        // bn.tvp is opened and sized but not read, because its size differs; update1.tvp is never
        // opened. That gives 2 opened and 1 read.
        size_t opened;  // package files opened, in order
        size_t read;    // of them, read to the end
    } rows[] = {
        {"settings file missing", [] { DeleteFileA("C:\\Games\\Velmira\\tvcfg.dat"); }, 0, 0},
        {"game running", [] { standin::HoldEvent("c::games:velmira:velmira.exe"); }, 0, 0},
        {"main pack held",
         [] { standin::HoldFile("C:\\Games\\Velmira\\pac\\bn.tvp", GENERIC_READ, 0); }, 0, 0},
        {"update pack missing from the package",
         [] { DeleteFileA("C:\\Download\\VelmiraUpdate\\data\\pac\\update1.tvp"); }, 0, 0},
        {"main pack of the package one byte short",
         [] { ChangeBytes("C:\\Download\\VelmiraUpdate\\data\\pac\\bn.tvp", DropLastByte); }, 2, 1},
        {"all checks pass", [] {}, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        Install();
        row.arrange();
        // No at the first question ends the run before any copy, so the only package opens
        // recorded are those of the check.
        standin::ScriptAnswers({IDNO});
        size_t start = standin::CallDetails().size();
        RunUpdate();
        std::vector<std::string> packageCalls;
        for (size_t i = start; i < standin::CallDetails().size(); ++i) {
            const std::string& call = standin::CallDetails()[i];
            const std::string function = call.substr(0, call.find(' '));
            // Opens of package files are recognised by the "data\" in their path.
            if (call.find("data\\") != std::string::npos && function == "CreateFileA") {
                packageCalls.push_back(call);
            } else if (!packageCalls.empty() &&
                       (function == "GetFileSizeEx" || function == "ReadFile")) {
                packageCalls.push_back(function);
            }
        }
        std::vector<std::string> want;
        for (size_t i = 0; i < row.opened; ++i) {
            // Each package file is opened by its path relative to the package folder, for reading,
            // with reading, writing and deletion shared.
            want.push_back("CreateFileA " + std::string(kInstalled[i].source) + " " +
                           Hex(GENERIC_READ) + " " +
                           Hex(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) + " " +
                           Hex(OPEN_EXISTING) + " " + Hex(FILE_ATTRIBUTE_NORMAL));
            want.push_back("GetFileSizeEx");
            // A file that is read takes two reads: one for its bytes and one that finds the end.
            if (i < row.read) {
                want.push_back("ReadFile");  // the bytes
                want.push_back("ReadFile");  // the end
            }
        }
        EXPECT_EQ(packageCalls, want);
    }
}

}  // namespace
