// Command line of e2e_driver.exe.
#pragma once

#include <string>
#include <vector>

namespace e2e {

enum class Answer { Ok, Yes, No };

enum class CheckAction { None, Cancel, Close, Escape };

struct CheckWatch {
    CheckAction action = CheckAction::None;
    int lookMs = 1200;     // from the window's finding to the second look at the bar
    std::string shotPath;  // empty: no screenshot
};

struct DriverOptions {
    // "folders": write the special folders the updater will see, then end. Also serves as
    // the probe whether Wine can run this build of the tools at all.
    bool foldersOnly = false;
    std::string out;  // folders file, or transcript

    std::string updater;
    std::string cwd;
    std::vector<std::string> updaterArgs;
    std::vector<Answer> answers;
    std::string shotDir;    // empty: no screenshots
    bool second = false;    // start a second updater while the first shows its first box
    int timeoutMs = 30000;  // whole run of the updater, boxes included
    // Timestamps (microseconds since the updater's start) of each box found and answered, and
    // the updater's peak memory at each box; the next box is then looked for every 2 ms.
    bool times = false;

    // The package check's window: found, read and answered with the given action when set.
    bool watchCheck = false;
    CheckWatch check;

    std::string holder;                 // path of e2e_holder.exe
    std::vector<std::string> holdArgs;  // passed on to it, e.g. "--mutex" "hex:63..."
};

// Returns false and prints why on a malformed command line.
bool ParseDriverOptions(int argc, char** argv, DriverOptions* options);

const char* AnswerName(Answer answer);

}  // namespace e2e
