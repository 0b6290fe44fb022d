// Threads and unnamed events behind the handle table.
#pragma once

namespace standin::internal {

// Called by CloseHandle for a thread or event handle: the object goes once no thread runs or
// waits on it any more. A thread still running goes on, as the platform's does.
void CloseWaitable(int object);

}  // namespace standin::internal
