// A game installation and an update package in the stand-in world, as the game's installer
// and the download would leave them; shared by the whole-run tests.
#pragma once

#include <string>

#include "app/package.h"

namespace installation {

extern const char kInstallDir[];
extern const char kPackageDir[];  // the current directory of every run
extern const char kAppData[];
extern const char kDocuments[];
extern const char kRegistryKey[];

// The three installed files: package source (relative to kPackageDir), destination (relative
// to the install folder), in the order of copying.
struct InstalledFile {
    const char* source;
    const char* destination;
};
extern const InstalledFile kInstalled[3];

// The save folder's entries that an update deletes (names ending in ".sd" in any case) and those
// it leaves (other names, some ending in "sd" without the dot; a folder named e.sd with a g.sd
// in it; a sub-folder with f.sd).
extern const char* const kSaveFilesDeleted[3];
extern const char* const kSaveEntriesKept[7];

// The save files' folder of `mode` with the given special folders.
std::string SaveFolderIn(int mode, const std::string& installDir, const std::string& appData,
                         const std::string& documents);
// The same with kAppData and kDocuments.
std::string SaveFolderFor(int mode, const std::string& installDir = kInstallDir);

// The registry value Dir, as the installer writes it (a terminated string).
void SetDir(const std::string& dir);

// The sizes and SHA-256 digests of the package that InstallFiles writes, in the order of
// kInstalled.
const PackageFileDigest* FixturePackage();

// A complete installation under `installDir` with saves in `saveFolder` (the folder of `mode`
// under kAppData/kDocuments when empty), and a complete package in kPackageDir, which becomes
// the current directory; the updater then expects that package's digests. No registry entry.
// A file whose path the platform refuses (too long) is simply not there.
void InstallFiles(const std::string& installDir = kInstallDir, int mode = 0,
                  const std::string& saveFolder = "");

// The same, registered as the installer does it.
void Install(const std::string& installDir = kInstallDir, int mode = 0,
             const std::string& saveFolder = "");

}  // namespace installation
