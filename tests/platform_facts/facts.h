// The platform's behaviours that the updater's tests rely on, written once against the calls of
// platform/win32.h: run on the host over the stand-in (platform_facts_test) and as a Windows
// program under Wine (e2e_platform_facts, tests/e2e/platform_facts.py).
//
// Each fact is one row: a set-up and a call whose outcome it gives as a short text, and the
// text Windows gives as documented. Where Wine answers otherwise, the row carries the mark: the
// row of tests/platform_differences.md it belongs to (the start of its first cell) and Wine's
// answer. A marked row prints KNOWN under Wine, which is not a pass; any other difference fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace facts {

// Where a row works: an empty folder of its own and a registry key name of its own (under
// HKEY_CURRENT_USER, not yet created), the same Windows paths on both sides.
struct Scene {
    std::string folder;  // "C:\facts\12"
    std::string key;     // "Software\PlatformFacts\12"
    int number;
};

struct Fact {
    std::string name;
    std::function<std::string(const Scene&)> answer;
    std::string windows;
    const char* differenceKey;  // nullptr: Wine answers as Windows does
    std::string wine;
};

// A row where Wine answers as Windows does.
Fact Row(const std::string& name, std::function<std::string(const Scene&)> answer,
         const std::string& windows);

struct Family {
    const char* name;
    std::vector<Fact> (*facts)();
};

std::vector<Fact> PathFacts();
std::vector<Fact> CreateFileFacts();
std::vector<Fact> SharingFacts();
std::vector<Fact> CopyMoveFacts();
std::vector<Fact> EnumerationFacts();
std::vector<Fact> CurrentDirectoryFacts();
std::vector<Fact> RegistryFacts();
std::vector<Fact> MutexFacts();
std::vector<Fact> TimeFacts();

const std::vector<Family>& Families();

// ---- Answers, through the platform's own calls -----------------------------------------------
// "ok", or "error N" with the call's last error.
std::string Outcome(bool succeeded);
std::string Number(unsigned long long value);
// GetFileAttributesA: "attributes 0x20" or "error 2".
std::string Lookup(const std::string& path);
// The file's bytes read through CreateFileA, "(none)" when it cannot be opened.
std::string Content(const std::string& path);
// Creates or replaces the file with these bytes through CreateFileA; true on success.
bool Put(const std::string& path, const std::string& bytes);
// Opens and closes at once: Outcome of the open.
std::string TryOpen(const std::string& path, DWORD access, DWORD share, DWORD disposition);

// Shift-JIS bytes used by several families. The second byte of ソ (0x83 0x5C) and of 表
// (0x95 0x5C) is a backslash; the second byte of ア (0x83 0x41) is an 'A', and ヂ (0x83 0x61)
// differs from it only in that byte's "case".
extern const std::string kSoft;  // ソフト
extern const std::string kHyo;   // 表
extern const std::string kA;     // ア
extern const std::string kDi;    // ヂ

}  // namespace facts
