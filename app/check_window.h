// The small window that shows the package check's progress: one line of text, a progress bar
// and a Cancel button, sized for the monitor's DPI and the system's message font. One at a
// time; its messages are handled on the thread that opened it.
#pragma once

#include "platform/win32.h"

// Loads and registers what the window needs (again, harmlessly), ahead of time, so that it
// opens fast when it is needed. Nothing shows. False when the window could not be made.
bool PrepareCheckWindow();

// Opens the window and shows it with the bar at `progress` (of kCheckProgressRange). False,
// with nothing left open, when any part of it cannot be made: the check then goes on unseen,
// as it does when it is quick.
bool OpenCheckWindow(LONG progress);

// Moves the bar; nothing when it stands there already.
void ShowCheckProgress(LONG progress);

// Handles the messages waiting for this thread. True once the player has asked to cancel (the
// button, Esc, the close box, Alt+F4), from then on.
bool HandleCheckWindowMessages();

// Destroys the window and its font, if open.
void CloseCheckWindow();
