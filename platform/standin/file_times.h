// Times as the platform counts them (FILETIME: 100 ns steps since 1601-01-01) and as the host
// keeps them (seconds and nanoseconds since 1970).
#pragma once

#include <time.h>

#include "platform/standin/win32_api.h"

namespace standin::internal {

long long TicksOf(const struct timespec& time);
long long TicksOf(const FILETIME& time);
FILETIME FiletimeOf(long long ticks);
FILETIME FiletimeOf(const struct timespec& time);
struct timespec TimespecOf(long long ticks);

}  // namespace standin::internal
