// The call log and the one fault check that every failable stand-in function passes first.
#pragma once

#include "platform/standin/win32_api.h"

namespace standin::internal {

// Logs `function` as one platform call and tells whether the fault controls make it fail. A
// failing call has `*error` set as its last error and must return at once without any effect;
// `*error` comes in as the function's own plausible error and goes out as the fault's, when
// the fault names one.
bool CallFails(const char* function, DWORD* error);
// Logs a call that can never fail (GetLastError).
void LogCall(const char* function);
// Logs a path handed to a file-system call, as given (a null path is logged as ""); it is also
// the next logged call's first (or next) argument in CallDetails.
void LogPath(const char* path);
// A flag word or number given to the next logged call, kept for CallDetails (in hex).
void LogFlags(DWORD flags);
// A name given to the next logged call that is no file path (a kernel object's name).
void LogName(const char* name);

}  // namespace standin::internal

// The opening line of every failable platform function: log, then fail if a fault says so.
#define STANDIN_FAILABLE(failValue, error)                             \
    do {                                                               \
        DWORD standinError = static_cast<DWORD>(error);                \
        if (::standin::internal::CallFails(__func__, &standinError)) { \
            return (failValue);                                        \
        }                                                              \
    } while (0)
// The same for the registry's functions, which return their error.
#define STANDIN_FAILABLE_STATUS(error)                                 \
    do {                                                               \
        DWORD standinError = static_cast<DWORD>(error);                \
        if (::standin::internal::CallFails(__func__, &standinError)) { \
            return static_cast<LSTATUS>(standinError);                 \
        }                                                              \
    } while (0)
