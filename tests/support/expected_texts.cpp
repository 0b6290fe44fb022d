/*
 * Loads a tab-separated table of named UTF-8 texts once and turns entries into the Shift-JIS
 * strings the tests compare against. Each constant in expected calls Text, which looks entries up
 * through Entry. Entry's function-local table is built by ReadTexts on the first lookup. Text
 * fills each "%s" with other entries by name and converts the result. Any malformed line, size
 * mismatch, missing name or missing value calls Unusable, which aborts the process.
 */
#include "tests/support/expected_texts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>

#include "tests/support/fixture.h"

namespace {

// Aborts rather than failing a test because callers run during static initialisation, before any
// test exists, and would otherwise leave a constant holding a wrong text.
[[noreturn]] void Unusable(const std::string& why) {
    fprintf(stderr, "%s: %s\n", EXPECTED_TEXTS_FILE, why.c_str());
    abort();
}

// "\n" and "\r" in the file stand for the line breaks themselves.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by n or r forms a pair: backslash-n becomes a newline, while a
        // backslash-t or a lone backslash at the end stays as written.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            out += text[i + 1] == 'n' ? '\n' : '\r';
            // Skips the letter that was just consumed with the backslash.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// NAME -> text in UTF-8; a line that does not parse, or whose Shift-JIS size is not the one
// written beside it, makes every test that uses the texts unusable rather than quietly wrong.
std::map<std::string, std::string> ReadTexts() {
    // Binary mode means no newline translation, so a line ending in CRLF keeps its '\r' as the
    // last byte of TEXT.
    std::ifstream file(EXPECTED_TEXTS_FILE, std::ios::binary);
    if (!file) {
        Unusable("cannot be read");
    }
    std::map<std::string, std::string> table;
    std::string line;
    // Comment and blank lines are counted too, so the number in an error message is the physical
    // line in the file.
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t nameEnd = line.find('\t');
        // Only the first two tabs split the line, so TEXT may hold more tabs. Example:
        // "A\t5\tx\ty" gives nameEnd 1, sizeEnd 3, size "5" and text "x\ty".
        size_t sizeEnd = nameEnd == std::string::npos ? nameEnd : line.find('\t', nameEnd + 1);
        if (sizeEnd == std::string::npos) {
            Unusable("line " + std::to_string(number) + " is not NAME<tab>SIZE<tab>TEXT");
        }
        std::string name = line.substr(0, nameEnd);
        std::string text = Unescaped(line.substr(sizeEnd + 1));
        // No end check is made: "12x" reads as 12 and a non-numeric SIZE as 0, so only the
        // comparison below catches a bad size.
        size_t size =
            std::strtoul(line.substr(nameEnd + 1, sizeEnd - nameEnd - 1).c_str(), nullptr, 10);
        if (Sjis(text).size() != size) {
            Unusable(name + " is " + std::to_string(Sjis(text).size()) +
                     " Shift-JIS bytes, the file says " + std::to_string(size));
        }
        // A repeated NAME overwrites the earlier one; the last line wins.
        table[name] = text;
    }
    return table;
}

const std::string& Entry(const char* name) {
    // Because the table is function-local, the file is read once on the first call, whichever
    // constant asks first.
    static const std::map<std::string, std::string> table = ReadTexts();
    auto found = table.find(name);
    if (found == table.end()) {
        Unusable(std::string("has no ") + name);
    }
    return found->second;
}

// The entry in Shift-JIS, each "%s" replaced by the next of `values` (entries themselves).
std::string Text(const char* name, std::initializer_list<const char*> values = {}) {
    std::string text = Entry(name);
    auto value = values.begin();
    // Substitution happens in UTF-8, and the search resumes after the inserted text, so a "%s"
    // inside a value is never expanded. Values beyond the last "%s" are ignored.
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at)) {
        if (value == values.end()) {
            Unusable(std::string(name) + " has more %s than values");
        }
        // Each value is the name of another entry, not literal text.
        const std::string& replacement = Entry(*value++);
        text.replace(at, 2, replacement);
        at += replacement.size();
    }
    // Conversion happens once, after every substitution, so the whole string is Shift-JIS.
    return Sjis(text);
}

}  // namespace

namespace expected {
const std::string kNotInstalled = Text("MSG_NOT_INSTALLED", {"GAME_TITLE"});
const std::string kSettingsMissing = Text("MSG_SETTINGS_MISSING");
const std::string kGameRunning = Text("MSG_GAME_RUNNING", {"GAME_TITLE"});
const std::string kGameMayBeRunning = Text("MSG_GAME_MAY_BE_RUNNING", {"GAME_TITLE"});
const std::string kPackageIncomplete = Text("MSG_PACKAGE_INCOMPLETE");
const std::string kConfirmDetected = Text("MSG_CONFIRM_DETECTED", {"GAME_TITLE", "TARGET_VERSION"});
const std::string kConfirmStart = Text("MSG_CONFIRM_START", {"TARGET_VERSION"});
const std::string kCancelled = Text("MSG_CANCELLED");
// The same name may fill more than one "%s".
const std::string kSuccess = Text("MSG_SUCCESS", {"TARGET_VERSION", "TARGET_VERSION"});
const std::string kCopyFailed = Text("MSG_COPY_FAILED");
const std::string kCapError = Text("CAP_ERROR");
const std::string kCapErrorNo1 = Text("CAP_ERROR_NO1");
const std::string kCapErrorNo2 = Text("CAP_ERROR_NO2");
const std::string kCapErrorNo3 = Text("CAP_ERROR_NO3");
const std::string kCapUpdate = Text("CAP_UPDATE", {"GAME_TITLE"});
const std::string kCapCancelled = Text("CAP_CANCELLED");
const std::string kCapDone = Text("CAP_DONE");
const std::string kCapFailed = Text("CAP_FAILED");
const std::string kCheckingPackage = Text("MSG_CHECKING_PACKAGE");
const std::string kCapCancelButton = Text("CAP_CANCEL_BUTTON");
}  // namespace expected
