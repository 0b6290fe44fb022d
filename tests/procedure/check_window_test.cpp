// The package check as the player sees it, on the stand-in's clock: no window while it is
// quick, a window with its progress after half a second, and a cancel that ends the run at
// once with nothing changed, whatever the moment and however long a read stalls.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/installation.h"
#include "tests/support/world.h"

namespace {

using namespace installation;

// A main pack of three reads (256 KiB, 256 KiB, 88 KiB) and its end, so that a cancel can
// come in the middle of it.
const size_t kMainPackSize = 600 * 1024;
// Each package file's reads in order, the last of each finding the end.
const std::vector<DWORD> kReadSizes = {7, 0, 262144, 262144, 90112, 0, 3000, 0};
const DWORD kPackageBytes = 7 + kMainPackSize + 3000;
const DWORD kReadMs = 200;  // every read costs this much unless a row says otherwise

// The check begins once the game's settings file has been read, in one read.
DWORD CheckStart(DWORD readMs) { return readMs; }
// A clock reading, in milliseconds after the check began with reads of kReadMs.
DWORD After(DWORD milliseconds) { return CheckStart(kReadMs) + milliseconds; }

const PackageFileDigest* BigMainPackDigests() {
    static const PackageFileDigest digests[3] = {
        FixturePackage()[0],
        DigestFromHex(kMainPackSize,
                      "5d2021dcfb3fcf87ac92bebec9cf4d79f4fca90b94931477f6f366f64af6b28c"),
        FixturePackage()[2],
    };
    return digests;
}

const std::string kMainPack = std::string(kPackageDir) + "\\data\\pac\\bn.tvp";

class CheckWindowTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        Fresh();
    }

    void Fresh() {
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        Install();
        standin::WriteBytes(kMainPack, std::string(kMainPackSize, 'B'));
        ExpectedPackage = BigMainPackDigests();
    }

    // Runs the whole updater, which must end with 0 and leave nothing open (unless the
    // platform refused a release).
    void Run(bool releasesWork = true) {
        EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
        if (!releasesWork) {
            return;
        }
        EXPECT_EQ(standin::OpenHandleCount(), 0);
        EXPECT_EQ(standin::ThreadsRunning(), 0);
        EXPECT_EQ(standin::DeviceContextsHeld(), 0);
        EXPECT_EQ(standin::FontsHeld(), 0);
    }
};

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const standin::Box& box : standin::Boxes()) {
        texts.push_back(Escaped(box.text));
    }
    return texts;
}

std::vector<std::string> Updated() {
    return {Escaped(expected::kConfirmDetected), Escaped(expected::kConfirmStart),
            Escaped(expected::kSuccess)};
}

// The updater's top-level windows, and the children of one.
std::vector<const standin::OwnWindow*> TopWindows() {
    std::vector<const standin::OwnWindow*> top;
    for (const standin::OwnWindow& window : standin::OwnWindows()) {
        if (window.parent < 0) {
            top.push_back(&window);
        }
    }
    return top;
}

const standin::OwnWindow* Child(const standin::OwnWindow* top, const std::string& className) {
    const auto& all = standin::OwnWindows();
    int index = static_cast<int>(top - all.data());
    for (const standin::OwnWindow& window : all) {
        if (window.parent == index && window.className == className) {
            return &window;
        }
    }
    return nullptr;
}

// The package's bytes read by the clock reading `at`, when the check's read k (1-based) ends
// k * ms after it began.
LONG ShareReadBy(DWORD at, DWORD ms) {
    uint64_t bytes = 0;
    for (size_t k = 0; k < kReadSizes.size() && CheckStart(ms) + (k + 1) * ms <= at; ++k) {
        bytes += kReadSizes[k];
    }
    return static_cast<LONG>(bytes * 1000 / kPackageBytes);
}

// The package files the updater opened (the check's and the copies' opens), in order.
std::vector<std::string> PackageFilesOpened() {
    std::vector<std::string> opened;
    for (const std::string& call : standin::CallDetails()) {
        if (call.rfind("CreateFileA data\\", 0) == 0) {
            opened.push_back(call.substr(12, call.find(' ', 12) - 12));
        }
    }
    return opened;
}

// Where in the call log `function` is first (or last) called; -1 when never.
long CallIndex(const std::string& function, bool last = false) {
    const auto& log = standin::CallLog();
    long found = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == function) {
            found = static_cast<long>(i);
            if (!last) {
                break;
            }
        }
    }
    return found;
}

// Half a second after the check began, or sooner when the process took long to get there,
// so that the window opens 0.6 s after the process started; but never before the check has
// run 0.2 s, so that a quick check shows nothing however slow the start.
TEST_F(CheckWindowTest, AWindowOpensOnlyWhenTheCheckStillRunsAfterHalfASecond) {
    struct Row {
        DWORD readMs;      // each read
        DWORD settingsMs;  // the game's settings file's read, before the check
        bool window;
        long shown, gone;  // clock readings
    } rows[] = {
        {0, 0, false, 0, 0},
        {60, 60, false, 0, 0},  // 8 reads end 480 ms after the check began
        {70, 70, true, 570, 70 + 560},
        {kReadMs, kReadMs, true, 600, 200 + 1600},
        {300, 300, true, 600, 300 + 2400},
        {500, 500, true, 700, 500 + 4000},
        {10, 900, false, 0, 0},  // a slow start, then a quick check (80 ms)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("each read " + std::to_string(row.readMs) + " ms, the settings' " +
                     std::to_string(row.settingsMs) + " ms");
        Fresh();
        standin::SetReadDelay(row.readMs);
        standin::StallRead(1, row.settingsMs);
        Run();
        // The update goes on as it always does, and no window comes after the first question,
        // however slow the copies' reads.
        EXPECT_EQ(BoxTexts(), Updated());
        auto top = TopWindows();
        ASSERT_EQ(top.size(), row.window ? 1u : 0u);
        EXPECT_LT(CallIndex("CreateWindowExA", true), CallIndex("MessageBoxA"));
        if (row.window) {
            EXPECT_EQ(top[0]->shownAt, row.shown);
            EXPECT_EQ(top[0]->destroyedAt, row.gone);
            EXPECT_LT(CallIndex("DestroyWindow", true), CallIndex("MessageBoxA"));
        }
    }
}

TEST_F(CheckWindowTest, TheWindowShowsTheCaptionItsLineTheBarAndCancel) {
    standin::SetReadDelay(kReadMs);
    Run();
    auto top = TopWindows();
    ASSERT_EQ(top.size(), 1u);
    const standin::OwnWindow* frame = top[0];
    EXPECT_EQ(Escaped(frame->text), Escaped(expected::kCapUpdate));
    // A window of its own class, never a dialog's, with a caption and a close box.
    EXPECT_NE(frame->className, "#32770");
    EXPECT_EQ(frame->style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    const standin::OwnWindow* line = Child(frame, "STATIC");
    const standin::OwnWindow* bar = Child(frame, PROGRESS_CLASSA);
    const standin::OwnWindow* button = Child(frame, "BUTTON");
    ASSERT_TRUE(line != nullptr && bar != nullptr && button != nullptr);
    EXPECT_EQ(Escaped(line->text), Escaped(expected::kCheckingPackage));
    EXPECT_EQ(Escaped(button->text), Escaped(expected::kCapCancelButton));
    EXPECT_EQ(button->controlId, IDCANCEL);
    EXPECT_EQ(bar->rangeLow, 0);
    EXPECT_EQ(bar->rangeHigh, 1000);
}

// Every position the bar took is the share of the package's bytes read by then, and it moved
// while the window was up.
TEST_F(CheckWindowTest, TheBarShowsTheShareOfThePackageReadSoFar) {
    standin::SetReadDelay(kReadMs);
    Run();
    auto top = TopWindows();
    ASSERT_EQ(top.size(), 1u);
    const standin::OwnWindow* bar = Child(top[0], PROGRESS_CLASSA);
    ASSERT_NE(bar, nullptr);
    std::vector<LONG> seen;
    for (const auto& [at, position] : bar->positions) {
        EXPECT_EQ(position, ShareReadBy(at, kReadMs)) << "at " << at << " ms";
        seen.push_back(position);
    }
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1000);
}

// Nothing is cut off at any DPI: the line and the button are at least as wide as their text
// in the font they were given, and every control lies inside the window's client area. The
// font follows the window's DPI, at its opening and when it moves to another monitor.
TEST_F(CheckWindowTest, TheLayoutFitsItsTextAtEveryDpi) {
    struct Row {
        UINT systemDpi, windowDpi, movedTo;
    } rows[] = {{96, 96, 0}, {144, 144, 0}, {96, 192, 0}, {96, 96, 144}, {144, 144, 96}};
    for (const Row& row : rows) {
        UINT dpi = row.movedTo != 0 ? row.movedTo : row.windowDpi;
        SCOPED_TRACE("system " + std::to_string(row.systemDpi) + ", window " +
                     std::to_string(row.windowDpi) + ", moved to " + std::to_string(row.movedTo));
        Fresh();
        standin::SetReadDelay(kReadMs);
        standin::SetDpi(row.systemDpi, row.windowDpi);
        if (row.movedTo != 0) {
            standin::ScriptInput(After(700), standin::Input::DpiChange, row.movedTo);
        }
        Run();
        auto top = TopWindows();
        ASSERT_EQ(top.size(), 1u);
        const standin::OwnWindow* frame = top[0];
        // The stand-in's frame: 3 pixels each side and a caption of 23, at 96 DPI.
        LONG edge = 3 * static_cast<LONG>(dpi) / 96;
        LONG clientWidth = frame->rect.right - frame->rect.left - 2 * edge;
        LONG clientHeight =
            frame->rect.bottom - frame->rect.top - 2 * edge - 23 * static_cast<LONG>(dpi) / 96;
        LONG fontHeight = 12 * static_cast<LONG>(dpi) / 96;  // the message font, scaled
        struct Control {
            const char* className;
            const std::string& text;
        } controls[] = {{"STATIC", expected::kCheckingPackage},
                        {"BUTTON", expected::kCapCancelButton},
                        {PROGRESS_CLASSA, ""}};
        for (const Control& control : controls) {
            const standin::OwnWindow* child = Child(frame, control.className);
            ASSERT_NE(child, nullptr) << control.className;
            const RECT& r = child->rect;
            EXPECT_GE(r.left, 0) << control.className;
            EXPECT_GE(r.top, 0) << control.className;
            EXPECT_LE(r.right, clientWidth) << control.className;
            EXPECT_LE(r.bottom, clientHeight) << control.className;
            EXPECT_GE(r.right - r.left, static_cast<LONG>(control.text.size()) * fontHeight / 2)
                << control.className;
            if (!control.text.empty()) {
                EXPECT_GE(r.bottom - r.top, fontHeight + fontHeight / 4) << control.className;
            }
        }
    }
}

struct CancelRow {
    const char* name;
    standin::Input input;
    DWORD at;
    DWORD ended;                      // when the read under way at `at` returned
    std::vector<std::string> opened;  // package files the check opened
};

// Cancel ends the run where it stands: the window goes at that very moment, the check stops
// before its next read or file, every file is closed, no box follows, nothing changes and the
// exit code is 0.
TEST_F(CheckWindowTest, ACancelAtAnyMomentEndsTheRunWithNothingChanged) {
    const std::vector<std::string> firstTwo = {"data\\inst.ini", "data\\pac\\bn.tvp"};
    const CancelRow rows[] = {
        // The window opens 400 ms into the check (0.6 s after the process's start), as the
        // first read of the main pack begins (400 to 600).
        {"Cancel as the window opens", standin::Input::CancelButton, 401, 600, firstTwo},
        {"Cancel in the middle of the main pack", standin::Input::CancelButton, 900, 1000,
         firstTwo},
        // During the read that finds the main pack's end (1000 to 1200): the next file is
        // never opened.
        {"Cancel between two files", standin::Input::CancelButton, 1100, 1200, firstTwo},
        {"the close box", standin::Input::CloseBox, 900, 1000, firstTwo},
        {"Esc", standin::Input::Escape, 900, 1000, firstTwo},
        {"Alt+F4", standin::Input::AltF4, 900, 1000, firstTwo},
    };
    for (const CancelRow& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        World want = TakeWorld();
        standin::SetReadDelay(kReadMs);
        standin::ScriptInput(After(row.at), row.input);
        Run();
        EXPECT_TRUE(standin::Boxes().empty());
        EXPECT_EQ(PackageFilesOpened(), row.opened);
        for (const std::string& difference : Differences(want, TakeWorld())) {
            ADD_FAILURE() << difference;
        }
        auto top = TopWindows();
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0]->destroyedAt, static_cast<long>(After(row.at)));
        // The check stopped before its next read.
        EXPECT_EQ(standin::SleptMilliseconds(), After(row.ended));
    }
}

// A read that stalls for seconds (a disk waking up): the window still answers, and goes the
// moment the player cancels; the run ends once that read has returned and its file is closed.
TEST_F(CheckWindowTest, ACancelIsAnsweredAtOnceWhileAReadStalls) {
    World want = TakeWorld();
    standin::SetReadDelay(kReadMs);
    // The main pack's second read (the settings file's comes first): from 600 to 3600 ms.
    standin::StallRead(5, 3000);
    standin::ScriptInput(After(1500), standin::Input::CancelButton);
    Run();
    auto top = TopWindows();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->destroyedAt, static_cast<long>(After(1500)));
    EXPECT_GE(standin::SleptMilliseconds(), After(3600));
    EXPECT_TRUE(standin::Boxes().empty());
    EXPECT_TRUE(Differences(want, TakeWorld()).empty());
    // While the read stalled the window kept answering: the bar was looked at throughout.
    const standin::OwnWindow* bar = Child(top[0], PROGRESS_CLASSA);
    ASSERT_NE(bar, nullptr);
    long waits = std::count(standin::CallLog().begin(), standin::CallLog().end(),
                            std::string("MsgWaitForMultipleObjects"));
    EXPECT_GE(waits, 9);  // every 100 ms from 600 to 1500
}

// A package file found damaged once the window is up: the window goes, then the package box.
TEST_F(CheckWindowTest, ADamagedFileFoundLateClosesTheWindowThenShowsThePackageBox) {
    std::string last = std::string(kPackageDir) + "\\data\\pac\\update1.tvp";
    standin::WriteBytes(last, std::string(2999, 'U') + "X");
    World want = TakeWorld();
    standin::SetReadDelay(kReadMs);
    Run();
    ASSERT_EQ(standin::Boxes().size(), 1u);
    EXPECT_EQ(Escaped(standin::Boxes()[0].caption), Escaped(expected::kCapError));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{Escaped(expected::kPackageIncomplete)});
    auto top = TopWindows();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->destroyedAt, static_cast<long>(After(1600)));
    EXPECT_LT(CallIndex("DestroyWindow", true), CallIndex("MessageBoxA"));
    EXPECT_TRUE(Differences(want, TakeWorld()).empty());
}

// Whatever call of the slow check fails, the check still ends with the right verdict, unseen
// or seen, and leaves no window, thread, file, font or device context behind. Each call of a
// clean run is failed in turn, alone and from then on.
TEST_F(CheckWindowTest, AFailedCallOfTheCheckOrItsWindowNeverHangsNorLeaksTheRun) {
    standin::SetReadDelay(kReadMs);
    Run();
    ASSERT_EQ(TopWindows().size(), 1u);
    const std::vector<std::string> clean = standin::CallLog();
    long first = CallIndex("CreateThread");
    long last = CallIndex("MessageBoxA");
    ASSERT_GT(first, 0);
    for (long call = first; call < last; ++call) {
        const std::string& function = clean[static_cast<size_t>(call)];
        int nth = static_cast<int>(std::count(clean.begin(), clean.begin() + call + 1, function));
        for (bool persist : {false, true}) {
            Fresh();
            SCOPED_TRACE(function + " #" + std::to_string(nth) +
                         (persist ? " and every later one" : ""));
            standin::SetReadDelay(kReadMs);
            standin::FailFunction(function, nth, persist);
            Run(function != "CloseHandle" && function != "DeleteObject" &&
                function != "ReleaseDC" && function != "DestroyWindow");
            standin::ClearFaults();
            EXPECT_EQ(standin::ThreadsRunning(), 0);
            std::vector<std::string> texts = BoxTexts();
            bool stopped = texts == std::vector<std::string>{Escaped(expected::kPackageIncomplete)};
            // A failed read or open of the package is a package that cannot be read; nothing
            // else changes what the player is told. (The copies read, open and close files
            // too: a fault of those that lasts is theirs to tell.)
            bool fileCall = function == "ReadFile" || function == "CreateFileA" ||
                            function == "GetFileSizeEx" || function == "CloseHandle";
            if (!fileCall) {
                EXPECT_EQ(texts, Updated());
            } else if (!persist) {
                EXPECT_TRUE(stopped || texts == Updated());
            }
            for (const auto* window : TopWindows()) {
                EXPECT_TRUE(window->destroyedAt >= 0 || function == "DestroyWindow");
            }
            // Sleep stands in for a failed wait, so the run never spins without time passing.
            EXPECT_LT(standin::SleptMilliseconds(), 60000u);
        }
    }
}

}  // namespace
