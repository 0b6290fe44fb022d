// Watching the updater's package-check window (a window of its own class, never a dialog):
// reading its line and its bar, pressing Cancel, its close box or Esc, and timing its end.
#pragma once

#include <windows.h>

#include <string>

#include "driver_options.h"

namespace e2e {

class Transcript;

// The visible check window of process `pid`, or null.
HWND FindCheckWindow(DWORD pid);

// Records the window found `foundUs` after the start: its caption, line, button and bar;
// looks at the bar again after `lookMs` (photographing the window then, if asked), then does
// the action and records how many milliseconds the window took to go.
void WatchCheckWindow(HWND window, const CheckWatch& watch, long long foundUs, Transcript& t);

// Whether the window is still on screen.
bool CheckWindowShown(HWND window);

}  // namespace e2e
