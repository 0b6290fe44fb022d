// Microseconds between two readings of the performance counter, for the bench tools that
// time themselves.
#pragma once

#include <windows.h>

inline long long Micros(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart;
}
