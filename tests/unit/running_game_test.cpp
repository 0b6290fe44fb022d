// The game's instance name and the probe of its two markers.
#include <algorithm>
#include <string>
#include <vector>

#include "game/running_game.h"
#include "tests/support/fixture.h"

namespace {

class RunningGameTest : public StandinTest {};

// Each backslash becomes a colon, ASCII letters are lower-cased and "velmira.exe" is appended. The
// trail byte of ソ (0x5C) and of ア (0x41) must be left untouched, while the plain 'A' after ア is
// lower-cased.
TEST_F(RunningGameTest, InstanceNameLowerCasesAndTurnsSingleByteBackslashesIntoColons) {
    struct Row {
        std::string installDir;
        std::string want;
    } rows[] = {
        {"D:\\Games\\VN\\", "d::games:vn:velmira.exe"},
        {"D:\\GAMES\\VN\\", "d::games:vn:velmira.exe"},
        {"d:/games/vn/", "d:/games/vn/velmira.exe"},            // slashes stay slashes
        {Sjis("D:\\ソフト\\"), Sjis("d::ソフト:velmira.exe")},  // ソ ends in 0x5C
        {Sjis("C:\\アA\\"), Sjis("c::アa:velmira.exe")},        // ア ends in 0x41
        {std::string("C:\\") + std::string(256, 'X') + "\\",
         std::string("c::") + std::string(256, 'x') + ":velmira.exe"},  // 260 bytes: fits
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Escaped(MakeInstanceName(row.installDir.c_str())), Escaped(row.want));
        // MakeInstanceName also leaves its result in the global InstanceName, and both must match.
        EXPECT_EQ(Escaped(InstanceName), Escaped(row.want));
    }
}

// The probe gives 1 only when both the mutex and the window exist. A mutex alone or a window alone
// gives 0. A name taken by an event gives -1.
TEST_F(RunningGameTest, ProbeAnswersByMutexThenWindow) {
    const std::string name = Sjis("c::ソフト:velmira.exe");
    struct Row {
        const char* situation;
        bool mutex;
        bool window;
        bool otherKind;
        int8_t want;
    } rows[] = {
        {"nothing", false, false, false, 0},
        {"mutex only", true, false, false, 0},
        {"window only", false, true, false, 0},
        {"mutex and window", true, true, false, 1},
        {"another kind of object holds the name", false, true, true, -1},
    };
    for (const Row& row : rows) {
        standin::Reset(hostRoot);
        int mutex = row.mutex ? standin::HoldMutex(name) : 0;
        int event = row.otherKind ? standin::HoldEvent(name) : 0;
        // Any title; class names match without regard to ASCII case.
        int window = row.window ? standin::OpenWindow(Sjis("C::ソフト:VELMIRA.EXE"), "title") : 0;
        EXPECT_EQ(IsGameRunning(name.c_str()), row.want) << row.situation;
        EXPECT_EQ(standin::OpenHandleCount(), 0) << row.situation << ": probe left open";
        // After the probe, the name exists only if the row's own holder created it. This shows the
        // probe's mutex did not outlive the probe.
        EXPECT_EQ(standin::ObjectExists(name), row.mutex || row.otherKind) << row.situation;
        if (!row.mutex) {
            // Without a mutex the window is not looked for.
            const auto& log = standin::CallLog();
            EXPECT_EQ(std::count(log.begin(), log.end(), "FindWindowA"), 0) << row.situation;
        }
        if (mutex)
            standin::ReleaseObject(mutex);
        if (event)
            standin::ReleaseObject(event);
        if (window)
            standin::CloseWindow(window);
    }
}

// The last error belongs to the creation only until the next call: it is read before the close.
TEST_F(RunningGameTest, TheLastErrorIsReadRightAfterTheMutexIsCreated) {
    const std::string name = "c::games:velmira.exe";
    int mutex = standin::HoldMutex(name);
    int window = standin::OpenWindow(name, "velmira");
    size_t start = standin::CallLog().size();
    EXPECT_EQ(IsGameRunning(name.c_str()), 1);
    std::vector<std::string> calls = CallsSince(start);
    ASSERT_GE(calls.size(), 3u);
    // GetLastError must come right after CreateMutexA, because the CloseHandle that follows would
    // overwrite the error.
    EXPECT_EQ(calls[0], "CreateMutexA");
    EXPECT_EQ(calls[1], "GetLastError");
    EXPECT_EQ(calls[2], "CloseHandle");
    standin::ReleaseObject(mutex);
    standin::CloseWindow(window);
}

TEST_F(RunningGameTest, AProbeMutexThatCannotBeCreatedIsMinusOne) {
    // The first CreateMutexA fails. The probe must then answer -1 and leave no handle open.
    standin::FailFunction("CreateMutexA", 1, false);
    EXPECT_EQ(IsGameRunning("c::games:velmira.exe"), -1);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
