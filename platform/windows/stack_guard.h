// The stack guard of the updater's own code: the value every protected function puts below
// its return address and checks before it returns, and what happens when the check fails.
// The compiler's runtime library would bring its own (libssp), which imports advapi32 for its
// random seed: a DLL loaded before the entry point could restrict the DLL search. These use
// kernel32 alone.
//
// This file and entry.cpp are compiled without stack protection: the guard changes while the
// entry point runs, so a check in the entry point itself would fail.
#pragma once

// Gives the guard a value no one can know in advance. Called once, first thing at process
// start, before any protected function has a frame on the stack.
void SeedStackGuard();
