// e2e_platform_facts: the platform facts under Wine, one line per row.
//   e2e_platform_facts BASE        (a folder to work in, e.g. C:\facts; emptied by the caller)
// PASS: Wine gives Windows' answer. KNOWN: the row is marked, and Wine gives the marked answer
// (printed with the Windows expectation and the row of tests/platform_differences.md it
// belongs to); not a pass. FAIL: any other answer, or a marked row whose difference is gone.
// Exit code 0 when nothing failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_platform_facts BASE\n");
        return 2;
    }
    const std::string base = argv[1];
    const std::string keys = "Software\\PlatformFacts";
    RegDeleteTreeA(HKEY_CURRENT_USER, keys.c_str());
    int number = 0, passed = 0, known = 0, failed = 0;
    for (const facts::Family& family : facts::Families()) {
        for (const facts::Fact& fact : family.facts()) {
            ++number;
            facts::Scene scene = {base + "\\" + std::to_string(number),
                                  keys + "\\" + std::to_string(number), number};
            std::string answer = facts::PrepareScene(scene.folder) ? fact.answer(scene)
                                                                   : "the scene could not be made";
            SetCurrentDirectoryA(base.c_str());
            const char* verdict = "FAIL";
            if (answer == fact.windows && fact.differenceKey == nullptr) {
                verdict = "PASS";
            } else if (fact.differenceKey != nullptr && answer == fact.wine) {
                verdict = "KNOWN";
            }
            std::printf("%-5s %s: %s\n", verdict, family.name, fact.name.c_str());
            if (verdict[0] != 'P') {
                // The stand-in gives Windows' answer: platform_facts_test holds it to it.
                std::printf("      Windows and the stand-in: %s\n      Wine: %s\n",
                            fact.windows.c_str(), answer.c_str());
            }
            if (fact.differenceKey != nullptr) {
                std::printf("      difference: %s\n", fact.differenceKey);
            }
            ++(verdict[0] == 'P' ? passed : verdict[0] == 'K' ? known : failed);
            std::fflush(stdout);
        }
    }
    std::printf("%d facts: %d passed, %d known differences, %d failed\n", number, passed, known,
                failed);
    return failed == 0 ? 0 : 1;
}
