/*
 * Converts between host timespecs and platform FILETIMEs, always passing through a signed tick
 * count as the shared middle form.
 */
#include "platform/standin/file_times.h"

namespace standin::internal {

namespace {
const long long kTicksPerSecond = 10000000LL;
const long long kSecondsFrom1601To1970 = 11644473600LL;
}  // namespace

long long TicksOf(const struct timespec& time) {
    // Epoch seconds are added before scaling, and nanoseconds are truncated to 100 ns steps, so
    // 250 ns becomes 2 ticks.
    return (time.tv_sec + kSecondsFrom1601To1970) * kTicksPerSecond + time.tv_nsec / 100;
}

long long TicksOf(const FILETIME& time) {
    // Joins the high and low 32-bit words into one 64-bit count.
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

FILETIME FiletimeOf(long long ticks) {
    unsigned long long bits = static_cast<unsigned long long>(ticks);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

FILETIME FiletimeOf(const struct timespec& time) { return FiletimeOf(TicksOf(time)); }

struct timespec TimespecOf(long long ticks) {
    struct timespec time;
    // Reverses TicksOf: 11644473600×10^7 + 5 ticks gives tv_sec 0 and tv_nsec 500.
    time.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
    time.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
    return time;
}

}  // namespace standin::internal
