#include "tests/support/world.h"

#include "tests/support/fixture.h"

World TakeWorld() {
    auto entries = standin::Snapshot();
    return World(entries.begin(), entries.end());
}

// Snapshot keys are UTF-8, while the paths the updater uses are Shift-JIS.
std::string WorldKey(const std::string& windowsPath) { return Utf8(windowsPath); }

std::vector<std::string> Differences(const World& want, const World& got) {
    std::vector<std::string> lines;
    for (const auto& [path, entry] : want) {
        auto found = got.find(path);
        if (found == got.end()) {
            lines.push_back("gone: " + path);
        } else if (found->second != entry) {
            // Only the first 20 bytes of the new content are shown.
            lines.push_back("changed: " + path + " now \"" + found->second.content.substr(0, 20) +
                            "\" attributes " + std::to_string(found->second.attributes));
        }
    }
    for (const auto& [path, entry] : got) {
        if (want.count(path) == 0) {
            lines.push_back("appeared: " + path);
        }
    }
    return lines;
}
