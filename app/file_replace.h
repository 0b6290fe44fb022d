// Replacing one game file with the package's copy, all or nothing: afterwards the destination is
// either the complete new file or the old file untouched.
#pragma once

// The copy goes to a temporary file that this call creates as new beside the destination, is
// flushed to disk, and then takes the destination's place in one rename. A destination that a
// plain overwriting copy would refuse (a folder, read-only, hidden or system, open elsewhere)
// is refused before anything is written. On any failure the temporary file is removed; no
// other file or folder is ever deleted, renamed or given other attributes. Returns 1 on
// success, 0 on failure.
int ReplaceFileAtomically(const char* source, const char* destination);
