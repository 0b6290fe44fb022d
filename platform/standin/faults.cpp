// One log of platform calls and one decision whether a call fails, for every function alike,
// so that a sweep can fail each call of a whole run in turn.
#include "platform/standin/faults.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/standin/control.h"
#include "platform/standin/reset.h"

namespace {

struct FunctionFault {
    int nth;
    bool persist;
    DWORD error;  // 0: the function's own
    int seen;     // calls of the function since the fault was set
};

std::vector<std::string> callLog;
std::vector<std::string> pathLog;
std::vector<std::string> callDetails;
std::string pendingArguments;  // given by LogPath and LogFlags before the call is logged
long failCallNumber = 0;
bool failCallPersist = false;
DWORD failCallError = 0;
std::map<std::string, FunctionFault> functionFaults;

}  // namespace

namespace standin::internal {

void LogCall(const char* function) {
    callLog.push_back(function);
    callDetails.push_back(function + pendingArguments);
    pendingArguments.clear();
}

void LogPath(const char* path) {
    pathLog.push_back(path != nullptr ? path : "");
    pendingArguments += " " + pathLog.back();
}

void LogName(const char* name) {
    pendingArguments += std::string(" ") + (name != nullptr ? name : "");
}

void LogFlags(DWORD flags) {
    char hex[16];
    snprintf(hex, sizeof hex, " 0x%X", static_cast<unsigned>(flags));
    pendingArguments += hex;
}

bool CallFails(const char* function, DWORD* error) {
    LogCall(function);
    long number = static_cast<long>(callLog.size());
    DWORD given = 0;
    bool fails = failCallNumber > 0 &&
                 (number == failCallNumber || (failCallPersist && number > failCallNumber));
    if (fails) {
        given = failCallError;
    }
    auto fault = functionFaults.find(function);
    if (fault != functionFaults.end()) {
        int seen = ++fault->second.seen;
        if (seen == fault->second.nth || (fault->second.persist && seen > fault->second.nth)) {
            fails = true;
            given = given != 0 ? given : fault->second.error;
        }
    }
    if (fails) {
        *error = given != 0 ? given : *error;
        SetLastError(*error);
    }
    return fails;
}

void ResetFaults() {
    callLog.clear();
    pathLog.clear();
    callDetails.clear();
    pendingArguments.clear();
    standin::ClearFaults();
}

}  // namespace standin::internal

namespace standin {

const std::vector<std::string>& CallLog() { return callLog; }

const std::vector<std::string>& PathLog() { return pathLog; }

const std::vector<std::string>& CallDetails() { return callDetails; }

void FailCallNumber(long n, bool persist, DWORD error) {
    failCallNumber = n > 0 ? n : 0;
    failCallPersist = persist;
    failCallError = error;
}

void FailFunction(const std::string& function, int nth, bool persist, DWORD error) {
    if (nth <= 0) {
        functionFaults.erase(function);
        return;
    }
    functionFaults[function] = FunctionFault{nth, persist, error, 0};
}

void ClearFaults() {
    failCallNumber = 0;
    failCallPersist = false;
    failCallError = 0;
    functionFaults.clear();
}

}  // namespace standin
