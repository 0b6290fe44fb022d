// Replacing one game file with the package's copy, all or nothing wherever the platform allows
// the rename: afterwards the destination is either the complete new file or the old file
// untouched. It succeeds and fails where the plain overwriting copy does, and leaves what it
// leaves: the same bytes, attributes and last-write time.
#pragma once

#include "app/package.h"

// The copy goes to a temporary file that this call creates as new beside the destination, is
// flushed to disk, and then takes the destination's place in one rename. A destination that a
// plain overwriting copy would refuse (a folder, read-only, hidden or system, open elsewhere
// without sharing writing) is refused before anything is written. A destination that another
// program holds open, so that the rename cannot replace it (tried for up to 900 ms), is
// overwritten in place from the temporary as the plain copy would, and flushed before the
// temporary is removed. On any failure the temporary file is removed; no other file or folder
// is ever deleted, renamed or given other attributes. The bytes written are checked against
// `expected` as they go into the temporary; a temporary that is not exactly the expected file
// is never published, and that copy fails. Returns 1 on success, 0 on failure.
int ReplaceFileAtomically(const char* source, const char* destination,
                          const PackageFileDigest& expected);
