// What the platform's cache still holds when the power goes: the file-changing calls record
// their effects here, file by file, while a test has recording on (standin::RecordPowerCuts).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/standin/win32_api.h"

namespace standin::internal {

// A file is known by its host inode, so renames and open handles keep naming the same file.
void RecordCreate(const std::string& host);
void RecordResize(const struct stat& file, long long size);
// The attribute word and the last-write time as the host entry has them now.
void RecordAttributes(const std::string& host, DWORD attributes);
void RecordTime(const struct stat& file);
void RecordWrite(const struct stat& file, long long offset, const char* bytes, size_t count);
void RecordFlush(const struct stat& file);
void RecordRename(const std::string& from, const std::string& to, bool writeThrough);
void RecordDelete(const std::string& host);

}  // namespace standin::internal
