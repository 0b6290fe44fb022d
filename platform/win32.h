// The one header through which the updater reaches the platform. On Windows it is the system's
// own API; elsewhere it is the project's stand-in, which models the same calls for the tests.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlobj.h>
#include <commctrl.h>
#include "platform/windows/thread_start.h"
// user32, gdi32, comctl32, advapi32 and shell32 are reached through loaders that take them
// from the system folder only; the names stay the platform's own. Only the end-to-end tests
// build a copy without them (UPDATER_PLAIN_IMPORTS), to show what the protection keeps out.
#ifndef UPDATER_PLAIN_IMPORTS
#include "platform/windows/system_calls.h"
#endif
#else
#include "platform/standin/win32_api.h"
#endif
