// The stand-in's disk as a map, and what differs between two of them: for tests that check
// that a run changed exactly what it should.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/standin/control.h"

using World = std::map<std::string, standin::Entry>;

// Snapshot() as a map, keyed as Snapshot keys it.
World TakeWorld();

// The snapshot key of a Windows path whose names are written as stored (Shift-JIS in, UTF-8
// out, as the host keeps them).
std::string WorldKey(const std::string& windowsPath);

// One line per entry that is gone from `want`, changed, or appeared in `got`.
std::vector<std::string> Differences(const World& want, const World& got);
