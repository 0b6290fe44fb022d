// Every platform call of a successful update failed in turn: first the one call alone, then that
// call and every later call of the same function. Whatever fails, the user must be left with a
// game whose files are each wholly old or wholly new, nothing touched but the game files and
// the save files, nothing held, and the boxes the procedure allows. A call whose errors the
// updater tells apart is failed once with an error of each kind (kErrorsOfCall), and each
// kind must take its own way. Each run is a forked child, so a crash or a sanitizer report is
// one failing row, not the end of the sweep.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/installation.h"
#include "tests/support/world.h"

namespace {

using namespace installation;

enum class Pass { Once, FromThenOn };

struct Fault {
    long number;           // 1-based among the calls of the clean run
    std::string function;  // the call's function
    int nth;               // which call of that function it is
    Pass pass;
    DWORD error;  // the failing call's error; 0 for the stand-in's own
};

// The errors each call is failed with, one run for each, where the updater branches on the
// error: one of every kind it tells apart, and of the kinds it must not mistake for them. Every
// other call fails with the stand-in's own error for it.
struct CallErrors {
    const char* function;
    std::vector<DWORD> errors;
};
const CallErrors kErrorsOfCall[] = {
    // Not "already exists": an existing mutex the updater may not open, a name taken by an
    // object of another kind. The guard is then missing, the game probe answers "running".
    {"CreateMutexA", {ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE}},
    // A holder's refusals, which are tried again, and refusals that are final.
    {"MoveFileExA",
     {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_PATH_NOT_FOUND}},
};

std::vector<DWORD> ErrorsOf(const std::string& function) {
    for (const CallErrors& call : kErrorsOfCall) {
        if (function == call.function) {
            return call.errors;
        }
    }
    return {0};
}

bool IsHolderError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

enum class BoxKind { Stop, FirstQuestion, SecondQuestion, Success, CopyFailed, Unknown };

BoxKind Classify(const standin::Box& box) {
    const UINT ask = MB_YESNO | MB_ICONINFORMATION;
    struct Known {
        const std::string& caption;
        const std::string& text;
        UINT style;
        BoxKind kind;
    } known[] = {
        {expected::kCapErrorNo1, expected::kNotInstalled, MB_OK, BoxKind::Stop},
        {expected::kCapErrorNo2, expected::kNotInstalled, MB_OK, BoxKind::Stop},
        {expected::kCapErrorNo3, expected::kNotInstalled, MB_OK, BoxKind::Stop},
        {expected::kCapError, expected::kSettingsMissing, MB_OK, BoxKind::Stop},
        {expected::kCapError, expected::kGameRunning, MB_OK, BoxKind::Stop},
        {expected::kCapError, expected::kGameMayBeRunning, MB_OK, BoxKind::Stop},
        {expected::kCapError, expected::kPackageIncomplete, MB_OK, BoxKind::Stop},
        {expected::kCapUpdate, expected::kConfirmDetected, ask, BoxKind::FirstQuestion},
        {expected::kCapUpdate, expected::kConfirmStart, ask, BoxKind::SecondQuestion},
        {expected::kCapDone, expected::kSuccess, MB_OK, BoxKind::Success},
        {expected::kCapFailed, expected::kCopyFailed, MB_OK, BoxKind::CopyFailed},
    };
    for (const Known& candidate : known) {
        if (box.caption == candidate.caption && box.text == candidate.text &&
            box.style == candidate.style && box.owner == nullptr) {
            return candidate.kind;
        }
    }
    return BoxKind::Unknown;
}

bool EndsWithSd(const std::string& name) {
    if (name.size() < 3) {
        return false;
    }
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return tail == ".sd";
}

// A file directly in the save folder whose name ends in ".sd": the update may delete it.
bool IsSaveFile(const std::string& key, const std::string& saveFolderKey) {
    if (key.compare(0, saveFolderKey.size(), saveFolderKey) != 0) {
        return false;
    }
    std::string name = key.substr(saveFolderKey.size());
    return name.find_first_of("\\/") == std::string::npos && EndsWithSd(name);
}

long Count(const std::vector<std::string>& log, const std::string& function) {
    return static_cast<long>(std::count(log.begin(), log.end(), function));
}

// How many calls the fault made fail in a run whose calls are `log`.
long FailedCalls(const Fault& fault, const std::vector<std::string>& log) {
    long calls = Count(log, fault.function);
    if (fault.pass == Pass::Once) {
        return calls >= fault.nth ? 1 : 0;
    }
    return std::max(0L, calls - (fault.nth - 1));
}

// Everything wrong with the world after a run, given the world before it and the run's calls.
std::vector<std::string> Problems(const World& before, const World& after,
                                  const std::vector<std::string>& log, const Fault& fault) {
    std::vector<std::string> problems;
    std::vector<BoxKind> kinds;
    for (const standin::Box& box : standin::Boxes()) {
        kinds.push_back(Classify(box));
        if (kinds.back() == BoxKind::Unknown) {
            problems.push_back("a box nobody expects: " + Utf8(box.caption) + " / " +
                               Utf8(box.text));
        }
    }
    // A box whose call failed is not shown; the calls tell what was raised.
    const long boxCalls = Count(log, "MessageBoxA");
    const bool stopped = boxCalls <= 1;
    auto shown = [&kinds](BoxKind kind) {
        return std::count(kinds.begin(), kinds.end(), kind) > 0;
    };
    const bool stopBox = shown(BoxKind::Stop);
    const bool success = shown(BoxKind::Success);
    const bool copyFailed = shown(BoxKind::CopyFailed);
    if (boxCalls < 1 || boxCalls > 3) {
        problems.push_back(std::to_string(boxCalls) + " boxes raised");
    }
    if (stopped &&
        !std::all_of(kinds.begin(), kinds.end(), [](BoxKind k) { return k == BoxKind::Stop; })) {
        problems.push_back("a question but no second one");
    }
    const bool inOrder = std::adjacent_find(kinds.begin(), kinds.end(), [](BoxKind a, BoxKind b) {
                             return a >= b;
                         }) == kinds.end();
    if (!stopped && (stopBox || !inOrder || (success && copyFailed) ||
                     (boxCalls == 2 && (success || copyFailed)))) {
        problems.push_back("the two questions not followed by at most one report");
    }

    World want = before;
    int oldFiles = 0;
    for (const InstalledFile& file : kInstalled) {
        const std::string key = WorldKey(kInstallDir + std::string(file.destination));
        const standin::Entry& old = before.at(key);
        const standin::Entry& fresh =
            before.at(WorldKey(kPackageDir + std::string("\\") + file.source));
        auto found = after.find(key);
        // Old means old attributes too; new means what the plain copy gives: the source's
        // attributes and the archive bit.
        const DWORD newAttributes = fresh.attributes | FILE_ATTRIBUTE_ARCHIVE;
        if (found == after.end()) {
            problems.push_back(std::string("game file gone: ") + file.destination);
        } else if (found->second.content == old.content) {
            ++oldFiles;
            if (found->second.attributes != old.attributes) {
                problems.push_back(std::string("old game file with other attributes: ") +
                                   file.destination);
            }
        } else if (found->second.content != fresh.content) {
            problems.push_back(std::string("game file neither old nor new: ") + file.destination);
        } else if (found->second.attributes != newAttributes) {
            problems.push_back(std::string("new game file with attributes ") +
                               std::to_string(found->second.attributes) + " instead of " +
                               std::to_string(newAttributes) + ": " + file.destination);
        } else if (stopped) {
            problems.push_back(std::string("replaced although the update stopped: ") +
                               file.destination);
        }
        want.erase(key);
    }
    if (success && oldFiles > 0) {
        problems.push_back("success reported with " + std::to_string(oldFiles) + " old game files");
    }
    if (copyFailed && oldFiles == 0) {
        problems.push_back("failure reported with every game file new");
    }

    World got = after;
    for (const InstalledFile& file : kInstalled) {
        got.erase(WorldKey(kInstallDir + std::string(file.destination)));
    }
    // Save files may go once both questions are answered, unless the listing failed (no report).
    const std::string saveFolderKey = WorldKey(SaveFolderFor(0));
    for (const auto& [key, entry] : before) {
        if (IsSaveFile(key, saveFolderKey) && got.count(key) == 0) {
            if (boxCalls == 3) {
                want.erase(key);
            } else {
                problems.push_back("save file deleted without a report: " + key);
            }
        }
    }
    for (const std::string& difference : Differences(want, got)) {
        problems.push_back(difference);
    }

    // A release call that fails leaves its handle or block: nothing the updater can mend (on
    // Windows such calls fail only for handles that are not valid; platform_differences.md).
    const long failed = FailedCalls(fault, log);
    const bool releaseFailed = fault.function == "CloseHandle" || fault.function == "FindClose";
    const bool freeFailed = fault.function == "HeapFree" || fault.function == "GetProcessHeap";
    if (standin::OpenHandleCount() > (releaseFailed ? failed : 0)) {
        problems.push_back(std::to_string(standin::OpenHandleCount()) + " handles left open");
    }
    if (standin::OpenKeyCount() > 1) {
        problems.push_back(std::to_string(standin::OpenKeyCount()) + " registry keys left open");
    }
    if (standin::HeapBlocksOutstanding() > (freeFailed ? failed : 0)) {
        problems.push_back(std::to_string(standin::HeapBlocksOutstanding()) + " heap blocks left");
    }
    return problems;
}

// A refused rename of game file `nth`: a holder's refusal is waited out and the file replaced
// (by the rename once the holder lets go, or in place), any other refusal fails that copy at
// once: no wait, no copy in place, the old file kept. The world checks see the rest (the
// temporary removed, the old file's attributes, the report).
std::vector<std::string> RenameProblems(const Fault& fault, const World& before, const World& after,
                                        const std::vector<std::string>& log) {
    if (fault.function != "MoveFileExA" || fault.nth < 1 || fault.nth > 3) {
        return {};
    }
    const InstalledFile& file = kInstalled[fault.nth - 1];
    const std::string key = WorldKey(kInstallDir + std::string(file.destination));
    const std::string fresh =
        before.at(WorldKey(kPackageDir + std::string("\\") + file.source)).content;
    auto found = after.find(key);
    const bool replaced = found != after.end() && found->second.content == fresh;
    const long waits = Count(log, "Sleep");
    const long inPlace = Count(log, "CopyFileA");
    std::vector<std::string> problems;
    if (IsHolderError(fault.error) && (!replaced || waits == 0)) {
        problems.push_back(std::string("a holder's refusal not waited out: ") + file.destination +
                           (replaced ? " replaced without a wait" : " not replaced"));
    }
    if (!IsHolderError(fault.error) && (replaced || waits > 0 || inPlace > 0)) {
        problems.push_back(std::string("a final refusal of the rename taken for a holder's: ") +
                           file.destination + (replaced ? " replaced" : " kept") + ", " +
                           std::to_string(waits) + " waits, " + std::to_string(inPlace) +
                           " copies in place");
    }
    return problems;
}

// Runs `body` in a forked child and gives back what it reported, or how it died.
std::string InChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return "no pipe";
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(10);  // a run that loops for ever ends as a failing row (a run takes milliseconds)
        std::string report = body();
        size_t done = 0;
        while (done < report.size()) {
            ssize_t put = write(channel[1], report.data() + done, report.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM
                   ? "did not end within 10 s"
                   : "crashed with signal " + std::to_string(WTERMSIG(status));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "died with exit code " + std::to_string(WEXITSTATUS(status)) +
               " (a sanitizer report is printed above)";
    }
    return report;
}

class FaultSweep : public StandinTest {
protected:
    // A fresh world: a complete installation and package, saves in the install folder. One
    // package file is read-only, so its temporary takes that attribute before the rename and
    // a cleanup after a failed rename meets a read-only file.
    void BuildWorld() {
        FreshWorld();
        standin::SetSpecialFolder(CSIDL_APPDATA, kAppData);
        standin::SetSpecialFolder(CSIDL_PERSONAL, kDocuments);
        Install();
        SetFileAttributesA((std::string(kPackageDir) + "\\data\\inst.ini").c_str(),
                           FILE_ATTRIBUTE_READONLY);
    }

    // The calls of one run, from WinMain's first to its last.
    std::vector<std::string> RunUpdater(int* exitCode) {
        size_t start = standin::CallLog().size();
        *exitCode = WinMain(nullptr, nullptr, const_cast<char*>(""), 1);
        const auto& log = standin::CallLog();
        return std::vector<std::string>(log.begin() + static_cast<long>(start), log.end());
    }

    // One run with `fault`: "" when all is well, else what went wrong.
    std::string RunWithFault(const Fault& fault) {
        return InChild([this, &fault] {
            BuildWorld();
            World before = TakeWorld();
            long start = static_cast<long>(standin::CallLog().size());
            if (fault.pass == Pass::Once) {
                standin::FailCallNumber(start + fault.number, false, fault.error);
            } else {
                standin::FailFunction(fault.function, fault.nth, true, fault.error);
            }
            int exitCode = -1;
            std::vector<std::string> log = RunUpdater(&exitCode);
            const World after = TakeWorld();
            std::vector<std::string> problems = Problems(before, after, log, fault);
            for (const std::string& problem : RenameProblems(fault, before, after, log)) {
                problems.push_back(problem);
            }
            if (exitCode != 0) {
                problems.push_back("exit code " + std::to_string(exitCode));
            }
            std::string report;
            for (const std::string& problem : problems) {
                report += (report.empty() ? "" : "; ") + problem;
            }
            return report;
        });
    }
};

TEST_F(FaultSweep, EveryCallOfAFullUpdateFailedInTurn) {
    BuildWorld();
    int exitCode = -1;
    const std::vector<std::string> clean = RunUpdater(&exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(standin::Boxes().size(), 3u);
    ASSERT_EQ(Classify(standin::Boxes()[2]), BoxKind::Success) << "the clean run must succeed";

    int runs = 0;
    int failing = 0;
    for (Pass pass : {Pass::Once, Pass::FromThenOn}) {
        for (size_t i = 0; i < clean.size(); ++i) {
            if (clean[i] == "GetLastError") {
                continue;  // never fails
            }
            auto seenBefore =
                std::count(clean.begin(), clean.begin() + static_cast<long>(i), clean[i]);
            for (DWORD error : ErrorsOf(clean[i])) {
                Fault fault{static_cast<long>(i + 1), clean[i], static_cast<int>(seenBefore) + 1,
                            pass, error};
                std::string report = RunWithFault(fault);
                ++runs;
                if (!report.empty()) {
                    ++failing;
                    ADD_FAILURE() << "N=" << fault.number << " " << fault.function << " #"
                                  << fault.nth
                                  << (pass == Pass::Once ? " once" : " and every later one")
                                  << (error != 0 ? " with error " + std::to_string(error) : "")
                                  << ": " << report;
                }
            }
        }
    }
    printf("fault sweep: %zu calls in a full update, %d runs, %d failing\n", clean.size(), runs,
           failing);
}

// The sweep's checks can tell a bad end from a good one: a world the sweep must reject.
TEST_F(FaultSweep, ChecksRejectAHalfWrittenGameFileALeftoverTemporaryAndWrongAttributes) {
    BuildWorld();
    World before = TakeWorld();
    standin::WriteBytes(std::string(kInstallDir) + "inst.ini", "new");
    standin::WriteBytes(std::string(kInstallDir) + "pac\\left.tmp", "x");
    SetFileAttributesA((std::string(kInstallDir) + "pac\\bn.tvp").c_str(), FILE_ATTRIBUTE_HIDDEN);
    Fault none{1, "RegOpenKeyExA", 1, Pass::Once, 0};
    std::vector<std::string> problems = Problems(before, TakeWorld(), {"MessageBoxA"}, none);
    std::string all;
    for (const std::string& problem : problems) {
        all += problem + "\n";
    }
    EXPECT_NE(all.find("neither old nor new: inst.ini"), std::string::npos) << all;
    EXPECT_NE(all.find("appeared: C:\\Games\\Velmira\\pac\\left.tmp"), std::string::npos) << all;
    EXPECT_NE(all.find("old game file with other attributes: pac\\bn.tvp"), std::string::npos)
        << all;
}

}  // namespace
