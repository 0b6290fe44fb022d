/*
 * Turns e2e_driver's command line into DriverOptions. "folders OUT" sets only the output file,
 * while "run" reads flags in any order. Every flag value except --second and --times is first
 * passed through DecodeArgument, so any value may be given as hex:BYTES. Any error prints the
 * reason and the usage text and returns false. Required paths, the holder and the timeout are
 * checked only after all flags are read.
 */
#include "driver_options.h"

#include <cstdio>
#include <cstdlib>

#include "hex.h"

namespace e2e {

namespace {

const char kUsage[] =
    "usage: e2e_driver folders OUT\n"
    "       e2e_driver run --updater EXE --cwd DIR --transcript OUT\n"
    "                  [--answers YES,NO,OK] [--arg TEXT]... [--shots DIR] [--second]\n"
    "                  [--times] [--check none|cancel|close|escape]\n"
    "                  [--check-look-ms MS] [--check-shot FILE]\n"
    "                  [--timeout SECONDS] [--holder EXE --hold ROLE=VALUE...]\n"
    "Values may be given as hex:BYTES.\n";

// Words are split at commas and empty words are skipped, so "YES,,NO" gives two answers and ""
// gives none. "start <= size" lets the last word be read: for "YES,NO" the word at 0..3 is "YES",
// then find fails, comma becomes 6 and "NO" is read. Answers are appended, so repeated --answers
// add to the list, and lowercase words are rejected.
bool ParseAnswers(const std::string& list, std::vector<Answer>* answers) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string word = list.substr(start, comma - start);
        if (word == "OK")
            answers->push_back(Answer::Ok);
        else if (word == "YES")
            answers->push_back(Answer::Yes);
        else if (word == "NO")
            answers->push_back(Answer::No);
        else if (!word.empty())
            return false;
        start = comma + 1;
    }
    return true;
}

// ROLE=VALUE becomes the holder's "--ROLE VALUE"; the value stays encoded as given.
bool AddHold(const std::string& hold, std::vector<std::string>* holdArgs) {
    // Only the first '=' splits, so the value may contain '='. No '=' or an empty role is
    // rejected.
    size_t eq = hold.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    holdArgs->push_back("--" + hold.substr(0, eq));
    holdArgs->push_back(hold.substr(eq + 1));
    return true;
}

bool ParseCheckAction(const std::string& word, CheckAction* action) {
    static const struct {
        const char* word;
        CheckAction action;
    } kActions[] = {{"none", CheckAction::None},
                    {"cancel", CheckAction::Cancel},
                    {"close", CheckAction::Close},
                    {"escape", CheckAction::Escape}};
    for (const auto& known : kActions) {
        if (word == known.word) {
            *action = known.action;
            return true;
        }
    }
    return false;
}

// Always false, so callers can write "return Fail(...)" or "ok || Fail(...)". A null `what` prints
// nothing after `why`.
bool Fail(const char* why, const char* what) {
    std::fprintf(stderr, "e2e_driver: %s %s\n%s", why, what ? what : "", kUsage);
    return false;
}

}  // namespace

const char* AnswerName(Answer answer) {
    switch (answer) {
        case Answer::Ok:
            return "OK";
        case Answer::Yes:
            return "YES";
        case Answer::No:
            return "NO";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

bool ParseDriverOptions(int argc, char** argv, DriverOptions* o) {
    if (argc < 2)
        return Fail("missing command", nullptr);
    std::string command = argv[1];
    if (command == "folders") {
        if (argc != 3)
            return Fail("folders takes one file", nullptr);
        o->foldersOnly = true;
        return DecodeArgument(argv[2], &o->out) || Fail("bad value", argv[2]);
    }
    if (command != "run")
        return Fail("unknown command", argv[1]);

    for (int i = 2; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--second") {
            o->second = true;
            continue;
        }
        if (flag == "--times") {
            o->times = true;
            continue;
        }
        // Any other flag consumes the next argument before the flag is known, so an unknown flag
        // given last reports a missing value.
        if (i + 1 >= argc)
            return Fail("missing value after", argv[i]);
        std::string value;
        if (!DecodeArgument(argv[++i], &value))
            return Fail("bad value", argv[i]);
        if (flag == "--updater")
            o->updater = value;
        else if (flag == "--cwd")
            o->cwd = value;
        else if (flag == "--transcript")
            o->out = value;
        else if (flag == "--arg")
            o->updaterArgs.push_back(value);
        else if (flag == "--shots")
            o->shotDir = value;
        else if (flag == "--holder")
            o->holder = value;
        else if (flag == "--check") {
            o->watchCheck = true;
            if (!ParseCheckAction(value, &o->check.action))
                return Fail("bad check action", argv[i]);
        } else if (flag == "--check-look-ms")
            o->check.lookMs = std::atoi(value.c_str());
        else if (flag == "--check-shot")
            o->check.shotPath = value;
        else if (flag == "--timeout")
            o->timeoutMs = std::atoi(value.c_str()) * 1000;
        else if (flag == "--answers") {
            if (!ParseAnswers(value, &o->answers))
                return Fail("bad answers", argv[i]);
        } else if (flag == "--hold") {
            // Kept encoded: the holder decodes it itself.
            if (!AddHold(argv[i], &o->holdArgs))
                return Fail("bad hold", argv[i]);
        } else {
            return Fail("unknown option", flag.c_str());
        }
    }
    // A single-value flag given twice keeps its last value, since each occurrence overwrites the
    // field.
    if (o->updater.empty() || o->cwd.empty() || o->out.empty())
        return Fail("--updater, --cwd and --transcript are required", nullptr);
    if (!o->holdArgs.empty() && o->holder.empty())
        return Fail("--hold needs --holder", nullptr);
    if (o->timeoutMs <= 0)
        return Fail("bad timeout", nullptr);
    return true;
}

}  // namespace e2e
