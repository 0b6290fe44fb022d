// The texts the updater is expected to show, in Shift-JIS, read from tests/expected_texts.txt:
// the one list that the host tests and the Wine tests share, kept apart from the updater's own
// catalogue, which is what it checks.
#pragma once

#include <string>

namespace expected {
// Formatted with the game's title and the target version where the texts take them.
extern const std::string kNotInstalled;
extern const std::string kSettingsMissing;
extern const std::string kGameRunning;
extern const std::string kGameMayBeRunning;
extern const std::string kPackageIncomplete;
extern const std::string kConfirmDetected;
extern const std::string kConfirmStart;
extern const std::string kCancelled;
extern const std::string kSuccess;
extern const std::string kCopyFailed;
extern const std::string kCapError;
extern const std::string kCapErrorNo1;
extern const std::string kCapErrorNo2;
extern const std::string kCapErrorNo3;
extern const std::string kCapUpdate;
extern const std::string kCapCancelled;
extern const std::string kCapDone;
extern const std::string kCapFailed;
// The package check's window: its line and its button.
extern const std::string kCheckingPackage;
extern const std::string kCapCancelButton;
}  // namespace expected
