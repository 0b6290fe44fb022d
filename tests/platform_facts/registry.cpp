// Registry keys and values: names without case, rights, and how a value fits the buffer.
#include <cstring>
#include <string>

#include "tests/platform_facts/facts.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Four values under the scene's key: "Terminated" (REG_SZ with its terminator), "Bare" (REG_SZ
// without), "Expand" (REG_EXPAND_SZ without) and "Binary" (REG_BINARY).
void Values(const Scene& s) {
    // Built with an explicit length so the stored data is four bytes, the terminating zero
    // included; a plain "abc" would store three.
    SetValue(s.key, "Terminated", REG_SZ, std::string("abc\0", 4));
    // Three bytes and no terminator, so a read with room to spare shows whether the call appends
    // one.
    SetValue(s.key, "Bare", REG_SZ, "abc");
    SetValue(s.key, "Expand", REG_EXPAND_SZ, "ab");
    SetValue(s.key, "Binary", REG_BINARY, "abc");
}

// The value read into a buffer of `offered` bytes filled with '#': the status, the size
// reported, and the buffer's first `shown` bytes ("\0" for a zero).
std::string Query(const Scene& s, const char* value, DWORD offered, size_t shown) {
    // The four values are written again for every row, so each row starts from the same data.
    Values(s);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, s.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "the key did not open";
    }
    // Sixteen bytes prefilled with '#': any byte the call leaves untouched shows as '#'. The rows
    // keep offered at most 8 and shown at most 5, inside the buffer.
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // size goes in as the room offered and comes back as the value's size; type starts at 99 so
    // that a type left unwritten would be visible.
    DWORD size = offered, type = 99;
    LSTATUS status =
        RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    // For Bare in 4 bytes the expected answer is status 0, size 3, 'abc\0#': the data is three
    // bytes, yet a zero lands in the fourth; in 3 bytes it is 'abc#', with no zero added. Too
    // small a buffer gives 234 (more data) with the size needed.
    std::string out =
        "status " + Number(static_cast<unsigned long>(status)) + ", size " + Number(size) + ", '";
    // A zero byte is written as the two characters \0 so it stays visible in the answer string.
    for (size_t i = 0; i < shown; ++i)
        out += buffer[i] == 0 ? std::string("\\0") : std::string(1, buffer[i]);
    return out + "'";
}

// Opens the subkey below the scene's key with the access: the status.
std::string Open(const Scene& s, const std::string& subKey, REGSAM access) {
    // Every row recreates the same three keys, one with full access denied, before opening one of
    // them.
    CreateKey(s.key + "\\MORVALE\\game");
    CreateKey(s.key + "\\" + kSoft);
    DenyFullAccess(s.key + "\\Locked");
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExA(HKEY_CURRENT_USER, (s.key + "\\" + subKey).c_str(), 0, access, &key);
    // Closed only on success; a failed open leaves no handle to close.
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    return "status " + Number(static_cast<unsigned long>(status));
}

}  // namespace

std::vector<Fact> RegistryFacts() {
    struct QueryRow {
        const char* value;
        DWORD offered;
        size_t shown;
        const char* windows;
    } queries[] = {
        {"Terminated", 3, 0, "status 234, size 4, ''"},
        {"Terminated", 4, 4, "status 0, size 4, 'abc\\0'"},
        {"Terminated", 5, 5, "status 0, size 4, 'abc\\0#'"},
        {"Bare", 2, 0, "status 234, size 3, ''"},
        {"Bare", 3, 4, "status 0, size 3, 'abc#'"},
        {"Bare", 4, 5, "status 0, size 3, 'abc\\0#'"},
        {"bare", 8, 5, "status 0, size 3, 'abc\\0#'"},
        {"Expand", 3, 4, "status 0, size 2, 'ab\\0#'"},
        {"Binary", 4, 4, "status 0, size 3, 'abc#'"},
        {"Missing", 8, 0, "status 2, size 8, ''"},
    };
    std::vector<Fact> rows;
    // The fields are copied into locals so the lambda captures them by value.
    for (const QueryRow& query : queries) {
        const char* value = query.value;
        DWORD offered = query.offered;
        size_t shown = query.shown;
        rows.push_back(
            {std::string(value) + " in " + Number(offered) + " bytes",
             [value, offered, shown](const Scene& s) { return Query(s, value, offered, shown); },
             query.windows, nullptr, ""});
    }
    // A null data pointer asks only for the type and size: type 3 is REG_BINARY, and size 3 the
    // bytes of abc.
    rows.push_back({"the size alone",
                    [](const Scene& s) {
                        Values(s);
                        HKEY key = nullptr;
                        // Its status is not checked; only the query's status enters the answer.
                        RegOpenKeyExA(HKEY_CURRENT_USER, s.key.c_str(), 0, KEY_READ, &key);
                        DWORD type = 0, size = 0;
                        LSTATUS status =
                            RegQueryValueExA(key, "Binary", nullptr, &type, nullptr, &size);
                        RegCloseKey(key);
                        return "status " + Number(static_cast<unsigned long>(status)) + ", type " +
                               Number(type) + ", size " + Number(size);
                    },
                    "status 0, type 3, size 3", nullptr, ""});
    // Case-only differences still open the key (0); Locked refuses full and write access with 5
    // yet opens for reading; absent names give 2.
    struct OpenRow {
        const char* subKey;
        REGSAM access;
        const char* windows;
    } opens[] = {
        {"MORVALE\\game", KEY_ALL_ACCESS, "status 0"},
        {"morvale\\GAME", KEY_ALL_ACCESS, "status 0"},
        {"MORVALE\\missing", KEY_READ, "status 2"},
        {"\x83\x5C\x83\x74\x83\x67", KEY_READ, "status 0"},
        {"\x83", KEY_READ, "status 2"},
        {"Locked", KEY_ALL_ACCESS, "status 5"},
        {"Locked", KEY_WRITE, "status 5"},
        {"Locked", KEY_READ, "status 0"},
    };
    for (const OpenRow& open : opens) {
        std::string subKey = open.subKey;
        REGSAM access = open.access;
        // The access mask appears as a decimal number in the row's name.
        rows.push_back({"open " + subKey + " with access " + Number(access),
                        [subKey, access](const Scene& s) { return Open(s, subKey, access); },
                        open.windows, nullptr, ""});
    }
    rows.push_back({"a key below an open key, closed twice",
                    [](const Scene& s) {
                        CreateKey(s.key + "\\MORVALE\\game");
                        HKEY key = nullptr, below = nullptr;
                        RegOpenKeyExA(HKEY_CURRENT_USER, s.key.c_str(), 0, KEY_READ, &key);
                        // The subkey is named in another case and relative to the open parent
                        // handle rather than to HKEY_CURRENT_USER.
                        LSTATUS opened = RegOpenKeyExA(key, "morvale\\game", 0, KEY_READ, &below);
                        LSTATUS closed = RegCloseKey(below);
                        RegCloseKey(key);
                        // key was closed on the line above, so this second close is on a handle
                        // that is no longer valid; Windows answers 6 (invalid handle).
                        LSTATUS again = RegCloseKey(key);
                        return Number(static_cast<unsigned long>(opened)) + " " +
                               Number(static_cast<unsigned long>(closed)) + " " +
                               Number(static_cast<unsigned long>(again));
                    },
                    "0 0 6", nullptr, ""});
    return rows;
}

}  // namespace facts
