// Reading the value Dir into InstallDir: whatever its length, type or terminator, the 261-byte
// buffer ends up holding a terminated text or the read counts as failed, and no byte past the
// buffer is ever written. Guard bytes behind the buffer catch a stray terminator even in a
// build without sanitizers.
#include <cstring>
#include <string>

#include "app/discovery.h"
#include "tests/support/fixture.h"

namespace {

const char kKey[] = "Software\\MORVALE\\velmira";
const char kGuard = '\x5A';

struct GuardedBuffer {
    char installDir[kPathBufferSize];
    char guard[64];
};

class DiscoveryTest : public StandinTest {};

TEST_F(DiscoveryTest, DirOfAnyLengthStaysInsideItsBuffer) {
    // An install folder whose "inst.ini" and "pac" exist: C:\ plus `n` bytes of folder names.
    auto folder = [](size_t length) {
        std::string dir = "C:\\";
        while (dir.size() + 1 < length) {
            dir += std::string(std::min<size_t>(length - dir.size() - 1, 100), 'd') + "\\";
        }
        return dir.substr(0, length);
    };
    struct Row {
        const char* name;
        std::string data;  // the value's bytes as stored
        DWORD type;
        const std::string* caption;  // nullptr: discovery passes
        std::string installDir;      // what InstallDir holds afterwards
    } rows[] = {
        {"terminated", "C:\\Game\\" + std::string(1, '\0'), REG_SZ, nullptr, "C:\\Game\\"},
        {"no terminator", "C:\\Game\\", REG_SZ, nullptr, "C:\\Game\\"},
        {"binary, no terminator", "C:\\Game\\", REG_BINARY, nullptr, "C:\\Game\\"},
        {"240 bytes, no terminator", folder(240), REG_SZ, nullptr, folder(240)},
        {"260 bytes and terminator", folder(260) + std::string(1, '\0'), REG_SZ,
         &expected::kCapErrorNo3, folder(260)},
        {"260 bytes, no terminator", folder(260), REG_SZ, &expected::kCapErrorNo3, folder(260)},
        {"261 bytes, no terminator", folder(261), REG_SZ, &expected::kCapErrorNo2, ""},
        {"261 bytes and terminator", folder(261) + std::string(1, '\0'), REG_SZ,
         &expected::kCapErrorNo2, ""},
        {"300 bytes, no terminator", folder(300), REG_EXPAND_SZ, &expected::kCapErrorNo2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::Reset(hostRoot);
        ResetUpdaterState();
        standin::RegSetValue(HKEY_CURRENT_USER, kKey, "Dir", row.type, row.data);
        // Everything discovery probes exists wherever the value points within a path.
        const std::string dir = row.data.substr(0, row.data.find('\0'));
        if (dir.size() <= 240) {
            ASSERT_TRUE(standin::WriteBytes(dir + "inst.ini", "ini"));
            ASSERT_TRUE(standin::MakeFolder(dir + "pac"));
        }
        GuardedBuffer buffer;
        memset(&buffer, kGuard, sizeof buffer);
        char probePath[kPathBufferSize];

        UpdateStatus status = DiscoverInstallation(buffer.installDir, probePath);

        EXPECT_EQ(std::string(buffer.guard, sizeof buffer.guard),
                  std::string(sizeof buffer.guard, kGuard))
            << "written past InstallDir";
        EXPECT_EQ(status, row.caption == nullptr ? kUpdateSucceeded : kUpdateStopped);
        ASSERT_NE(memchr(buffer.installDir, '\0', sizeof buffer.installDir), nullptr);
        EXPECT_EQ(Escaped(buffer.installDir), Escaped(row.installDir));
        if (row.caption != nullptr) {
            ASSERT_EQ(standin::Boxes().size(), 1u);
            EXPECT_EQ(Escaped(standin::Boxes()[0].caption), Escaped(*row.caption));
        } else {
            EXPECT_TRUE(standin::Boxes().empty());
        }
    }
}

}  // namespace
