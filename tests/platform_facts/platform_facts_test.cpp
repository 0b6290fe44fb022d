// The platform facts on the host, over the stand-in: every row must give Windows' answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/standin/control.h"
#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
// Lets GoogleTest name a family in its messages.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }
}  // namespace facts

namespace {

class PlatformFacts : public ::testing::TestWithParam<facts::Family> {};

TEST_P(PlatformFacts, TheStandinAnswersAsWindows) {
    char pattern[] = "/tmp/platform_facts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    int number = 0;
    for (const facts::Fact& fact : GetParam().facts()) {
        ++number;
        standin::Reset(root);
        facts::Scene scene = {"C:\\facts\\" + std::to_string(number),
                              "Software\\PlatformFacts\\" + std::to_string(number), number};
        ASSERT_TRUE(facts::PrepareScene(scene.folder)) << fact.name;
        EXPECT_EQ(fact.answer(scene), fact.windows) << GetParam().name << ": " << fact.name;
    }
    standin::Reset(root);
    std::filesystem::remove_all(root);
}

// Each mark names a row of the differences table by the start of its first cell, so a row
// renamed there is caught here before any Wine run.
TEST_P(PlatformFacts, EachMarkNamesARowOfTheDifferences) {
    std::ifstream file(PLATFORM_DIFFERENCES);
    ASSERT_TRUE(file.is_open()) << PLATFORM_DIFFERENCES;
    std::stringstream table;
    table << file.rdbuf();
    for (const facts::Fact& fact : GetParam().facts()) {
        if (fact.differenceKey != nullptr) {
            EXPECT_NE(table.str().find(std::string("\n| ") + fact.differenceKey), std::string::npos)
                << fact.name << ": " << fact.differenceKey;
            EXPECT_NE(fact.wine, fact.windows) << fact.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFamily, PlatformFacts, ::testing::ValuesIn(facts::Families()),
                         [](const ::testing::TestParamInfo<facts::Family>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 if (*c != '-')
                                     name += *c;
                             }
                             return name;
                         });

}  // namespace
