// Whether a package file holds exactly the bytes the exe was built for.
#pragma once

#include "app/package.h"

// Opens `source` as the copy reads it (sharing reading, writing and deletion), compares its
// size and then its SHA-256 with `expected`. False on any difference and on any failure to open
// or read; a folder never opens as a file.
bool PackageFileMatches(const char* source, const PackageFileDigest& expected);
