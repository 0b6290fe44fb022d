// Whole updates with install folders of every length from 1 to 260 bytes and special folders of
// every length up to 259 bytes, plain and with double-byte characters (whose second byte may be
// a backslash or a capital letter). A path that would not fit its buffer is never cut short:
// every path the platform is handed is a whole composition, and each run ends as it must:
//   - an install folder probe that does not fit counts as missing: "No.3";
//   - a settings path that does not fit: the settings box;
//   - a main pack path that does not fit: the "may be running" box;
//   - a copy destination that does not fit: a failed copy;
//   - a save folder longer than the lister takes (260 bytes), or a save file whose listed path
//     would be longer than 261 bytes: that file is not deleted.
// The platform's own limit is in characters (259 and a terminator), the updater's buffers are
// in bytes, so double-byte folders reach the updater's limits while the platform still takes
// the paths. Where the stand-in's limits come from, and what Wine does: platform_differences.md.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/installation.h"
#include "tests/support/sjis_model.h"
#include "tests/support/world.h"

namespace {

using namespace installation;

const size_t kPathText = 260;        // a path buffer: 260 bytes and the terminator
const size_t kListedPathText = 261;  // a path the lister returns

// Double-byte characters whose second byte is a backslash (表, ソ) or a capital letter (ア).
const std::string kDoubleBytes[] = {"\x95\x5C", "\x83\x5C", "\x83\x41"};

enum class Shape { Plain, DoubleByteAtEnd, DoubleBytesThroughout };

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Plain:
            return "plain";
        case Shape::DoubleByteAtEnd:
            return "double-byte at the end";
        default:
            return "double-byte throughout";
    }
}

// `length` bytes of folder names (no separator at either end), in folders of at most 60 bytes.
std::string Names(size_t length, Shape shape) {
    std::string text;
    size_t sinceSeparator = 0;
    size_t unit = 0;
    while (text.size() < length) {
        size_t left = length - text.size();
        std::string next(1, static_cast<char>('a' + unit % 26));
        bool doubleByte = (shape == Shape::DoubleBytesThroughout && left % 2 == 0) ||
                          (shape == Shape::DoubleByteAtEnd && left == 2);
        if (doubleByte) {
            next = kDoubleBytes[unit % 3];
        }
        if (sinceSeparator + next.size() > 60 && left > next.size() + 1) {
            next = "\\";
            sinceSeparator = 0;
        } else {
            sinceSeparator += next.size();
            ++unit;
        }
        text += next;
    }
    return text;
}

// An install folder of exactly `length` bytes ending in a separator; "" when the shape needs
// more room. The shortest are the root of the current drive and relative folders.
std::string InstallDirOf(size_t length, Shape shape) {
    if (length == 1) {
        return shape == Shape::Plain ? "\\" : "";
    }
    if (length < 6) {
        if (shape != Shape::Plain && length < 3) {
            return "";
        }
        return Names(length - 1, shape) + "\\";  // relative to the current directory
    }
    return "C:\\" + Names(length - 4, shape) + "\\";
}

// A special folder of exactly `length` bytes, without a separator at its end.
std::string SpecialFolderOf(size_t length, Shape shape) {
    if (length == 3) {
        return shape == Shape::Plain ? "C:\\" : "";
    }
    return "C:\\" + Names(length - 3, shape);
}

struct Case {
    std::string name;
    std::string installDir;
    int mode;
    std::string appData;
    std::string documents;
};

// What the run must do, from what fits the updater's buffers and what the platform finds.
struct Outcome {
    std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
    std::vector<std::string> replaced;                       // destinations that get the new file
    std::vector<std::string> deleted;                        // save files that go
    std::vector<std::string> wholePaths;                     // compositions the platform may see
};

Outcome Expected(const Case& c) {
    const std::string& dir = c.installDir;
    auto usable = [&dir](const std::string& tail) {
        return dir.size() + tail.size() <= kPathText && standin::Exists(dir + tail);
    };
    Outcome out;
    for (const char* tail : {"inst.ini", "pac", "\\tvcfg.dat", "pac\\bn.tvp", "pac\\update1.tvp"}) {
        out.wholePaths.push_back(dir + tail);
    }
    for (const char* entry :
         {"data", "data\\inst.ini", "data\\pac\\bn.tvp", "data\\pac\\update1.tvp"}) {
        out.wholePaths.push_back(entry);
    }
    if (!usable("inst.ini") || !usable("pac")) {
        out.boxes = {{expected::kCapErrorNo3, expected::kNotInstalled}};
        return out;
    }
    if (!usable("\\tvcfg.dat")) {
        out.boxes = {{expected::kCapError, expected::kSettingsMissing}};
        return out;
    }
    // The game's instance name is the platform's to refuse (object names have at most 260
    // characters); a probe that cannot be made counts as a running game.
    const std::string instance =
        sjis_model::ReplaceChar(sjis_model::LowerAscii(dir + "velmira.exe"), '\\', ':');
    const int probe = standin::HoldMutex(instance);
    if (probe == 0) {
        out.boxes = {{expected::kCapError, expected::kGameRunning}};
        return out;
    }
    standin::ReleaseObject(probe);
    if (!usable("pac\\bn.tvp")) {
        out.boxes = {{expected::kCapError, expected::kGameMayBeRunning}};
        return out;
    }
    for (const InstalledFile& file : kInstalled) {
        if (usable(file.destination)) {
            out.replaced.push_back(file.destination);
        }
    }
    const std::string saves = SaveFolderIn(c.mode, dir, c.appData, c.documents);
    out.wholePaths.push_back(saves + "\\*.*");
    for (const std::string& name : kSaveFilesDeleted) {
        const std::string listed = sjis_model::LowerAscii(saves + "\\" + name);
        out.wholePaths.push_back(listed);
        if (saves.size() <= kPathText && listed.size() <= kListedPathText &&
            standin::Exists(saves + name)) {
            out.deleted.push_back(name);
        }
    }
    out.boxes = {{expected::kCapUpdate, expected::kConfirmDetected},
                 {expected::kCapUpdate, expected::kConfirmStart}};
    if (out.replaced.size() == 3) {
        out.boxes.push_back({expected::kCapDone, expected::kSuccess});
    } else {
        out.boxes.push_back({expected::kCapFailed, expected::kCopyFailed});
    }
    return out;
}

// The snapshot key of a path as the updater resolves it: a folder below the current drive's
// root, or relative to the current directory, which is the package's folder.
// Repeated separators count as one.
std::string KeyOf(const std::string& path) {
    std::string full = path;
    if (path[0] == '\\') {
        full = "C:" + path;
    } else if (path.size() < 2 || path[1] != ':') {
        full = std::string(kPackageDir) + "\\" + path;
    }
    std::string single;
    bool afterSeparator = false;
    for (size_t at = 0; at < full.size(); ++at) {
        if (sjis_model::IsLeadByte(static_cast<unsigned char>(full[at])) && at + 1 < full.size()) {
            single += full.substr(at++, 2);
            afterSeparator = false;
        } else if (full[at] != '\\' || !afterSeparator) {
            single += full[at];
            afterSeparator = full[at] == '\\';
        }
    }
    return WorldKey(single);
}

bool IsProperPrefix(const std::string& part, const std::string& whole) {
    return part.size() < whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A path the platform was handed that is no whole composition: cut short, or unknown. The
// updater's own temporary files lie beside a destination under a name of their own.
std::string CutShort(const std::string& path, const Outcome& out, const std::string& installDir) {
    if (std::find(out.wholePaths.begin(), out.wholePaths.end(), path) != out.wholePaths.end()) {
        return "";
    }
    for (const std::string& whole : out.wholePaths) {
        if (IsProperPrefix(path, whole)) {
            return "cut short: " + Escaped(path);
        }
    }
    for (const char* folder : {"", "pac\\"}) {
        std::string beside = installDir + folder;
        if (path.compare(0, beside.size(), beside) == 0 &&
            path.find_first_of("\\/", beside.size()) == std::string::npos &&
            path.size() <= kPathText) {
            return "";
        }
    }
    return "no composition of the updater's: " + Escaped(path);
}

class LongPathTest : public StandinTest {
protected:
    // Runs one case; returns its failures, one line each.
    std::vector<std::string> Run(const Case& c) {
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, c.appData.c_str());
        standin::SetSpecialFolder(CSIDL_PERSONAL, c.documents.c_str());
        Install(c.installDir, c.mode, SaveFolderIn(c.mode, c.installDir, c.appData, c.documents));

        const Outcome out = Expected(c);
        World want = TakeWorld();
        for (const std::string& destination : out.replaced) {
            for (const InstalledFile& file : kInstalled) {
                if (destination == file.destination) {
                    want[KeyOf(c.installDir + destination)] =
                        want.at(WorldKey(std::string(kPackageDir) + "\\" + file.source));
                }
            }
        }
        for (const std::string& name : out.deleted) {
            want.erase(KeyOf(SaveFolderIn(c.mode, c.installDir, c.appData, c.documents) + name));
        }
        const size_t pathsBefore = standin::PathLog().size();

        std::vector<std::string> failures;
        if (WinMain(nullptr, nullptr, const_cast<char*>(""), 1) != 0) {
            failures.push_back("exit code not 0");
        }
        std::vector<std::pair<std::string, std::string>> shown;
        for (const standin::Box& box : standin::Boxes()) {
            shown.push_back({box.caption, box.text});
        }
        if (shown != out.boxes) {
            std::string got;
            for (const auto& box : shown) {
                got += " [" + Utf8(box.first) + ": " + Utf8(box.second).substr(0, 30) + "]";
            }
            failures.push_back("boxes:" + got);
        }
        for (const std::string& difference : Differences(want, TakeWorld())) {
            failures.push_back(difference);
        }
        const auto& paths = standin::PathLog();
        // Both probes are always made, when they fit: the log is not silently empty.
        if (c.installDir.size() + 3 <= kPathText &&
            std::find(paths.begin() + static_cast<long>(pathsBefore), paths.end(),
                      c.installDir + "pac") == paths.end()) {
            failures.push_back("the probe of \"pac\" was never made");
        }
        for (size_t i = pathsBefore; i < paths.size(); ++i) {
            std::string wrong = CutShort(paths[i], out, c.installDir);
            if (!wrong.empty()) {
                failures.push_back(wrong);
            }
        }
        if (standin::OpenHandleCount() != 0 || standin::HeapBlocksOutstanding() != 0) {
            failures.push_back("handles or heap blocks left");
        }
        return failures;
    }

    void RunAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            for (const std::string& failure : Run(c)) {
                ADD_FAILURE() << c.name << ": " << failure;
            }
        }
        printf("%zu whole updates\n", cases.size());
    }
};

std::vector<Case> InstallDirCases() {
    std::vector<Case> cases;
    for (Shape shape : {Shape::Plain, Shape::DoubleByteAtEnd, Shape::DoubleBytesThroughout}) {
        for (size_t length = 1; length <= kPathText; ++length) {
            std::string dir = InstallDirOf(length, shape);
            if (!dir.empty()) {
                cases.push_back(
                    {"install folder of " + std::to_string(length) + " bytes, " + ShapeName(shape) +
                         ": " + Escaped(dir.substr(dir.size() - std::min<size_t>(dir.size(), 4))),
                     dir, 0, kAppData, kDocuments});
            }
        }
    }
    return cases;
}

TEST_F(LongPathTest, InstallFolderOfEveryLength) { RunAll(InstallDirCases()); }

TEST_F(LongPathTest, SpecialFolderOfEveryLengthInEachSaveMode) {
    std::vector<Case> cases;
    for (int mode = 1; mode <= 3; ++mode) {
        for (Shape shape : {Shape::Plain, Shape::DoubleByteAtEnd}) {
            for (size_t length = 3; length < MAX_PATH; ++length) {
                std::string folder = SpecialFolderOf(length, shape);
                if (folder.empty()) {
                    continue;
                }
                Case c{"mode " + std::to_string(mode) + ", special folder of " +
                           std::to_string(length) + " bytes, " + ShapeName(shape),
                       kInstallDir, mode, kAppData, kDocuments};
                (mode == 1 ? c.appData : c.documents) = folder;
                cases.push_back(c);
            }
        }
    }
    RunAll(cases);
}

// The computed expectations against a few worked by hand, so that the table checks the updater
// and not only itself: with a plain folder of L bytes the platform takes L + name up to 259.
TEST_F(LongPathTest, ExpectationsAgreeWithHandWorkedRows) {
    struct Row {
        size_t length;
        std::string caption;
        size_t replaced;
    } rows[] = {
        {1, expected::kCapError, 0},       // "\\tvcfg.dat" is a network path
        {3, expected::kCapDone, 3},        // C:\ itself
        {244, expected::kCapDone, 3},      // update1.tvp: 244 + 15 = 259
        {245, expected::kCapFailed, 2},    // update1.tvp no longer fits
        {249, expected::kCapFailed, 2},    // pac\bn.tvp 259, the instance name 260 bytes
        {250, expected::kCapError, 0},     // the instance name is too long: "running"
        {251, expected::kCapError, 0},     // the settings path is out of reach
        {252, expected::kCapErrorNo3, 0},  // inst.ini: 260 bytes fit, the platform refuses
        {253, expected::kCapErrorNo3, 0},  // inst.ini does not fit
        {260, expected::kCapErrorNo3, 0},
    };
    for (const Row& row : rows) {
        std::string dir = InstallDirOf(row.length, Shape::Plain);
        ASSERT_EQ(dir.size(), row.length);
        FreshWorld();
        Install(dir);
        Outcome out = Expected({"", dir, 0, kAppData, kDocuments});
        EXPECT_EQ(Escaped(out.boxes.back().first), Escaped(row.caption)) << row.length;
        EXPECT_EQ(out.replaced.size(), row.replaced) << row.length;
    }
    // Double-byte names: 260 bytes of folder are fewer characters, and the platform finds
    // "inst.ini" there, but the updater's buffer does not take it.
    std::string dir = InstallDirOf(260, Shape::DoubleBytesThroughout);
    Install(dir);
    EXPECT_TRUE(standin::Exists(dir + "inst.ini"));
    EXPECT_EQ(Escaped(Expected({"", dir, 0, kAppData, kDocuments}).boxes[0].first),
              Escaped(expected::kCapErrorNo3));
}

}  // namespace
