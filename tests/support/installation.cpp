#include "tests/support/installation.h"

#include <cstdint>

#include "platform/standin/control.h"
#include "tests/support/fixture.h"

namespace installation {

const char kInstallDir[] = "C:\\Games\\Velmira\\";
const char kPackageDir[] = "C:\\Download\\VelmiraUpdate";
const char kAppData[] = "C:\\Users\\A\\AppData\\Roaming";
const char kDocuments[] = "C:\\Users\\A\\Documents";
const char kRegistryKey[] = "Software\\MORVALE\\velmira";

// Order matters: FixturePackage's digests follow this order.
const InstalledFile kInstalled[3] = {
    {"data\\inst.ini", "inst.ini"},
    {"data\\pac\\bn.tvp", "pac\\bn.tvp"},
    {"data\\pac\\update1.tvp", "pac\\update1.tvp"},
};

const char* const kSaveFilesDeleted[3] = {"a.sd", "B.SD", "Z.sD"};
const char* const kSaveEntriesKept[7] = {"c.sdx",    "d.sd.bak",   "xsd",      "a.vsd",
                                         "notes_sd", "e.sd\\g.sd", "sub\\f.sd"};

// Modes 1, 2 and 3 choose special folders; any other value, 0 included, uses the install folder.
// installDir must end in a backslash, because "save\" is appended directly.
std::string SaveFolderIn(int mode, const std::string& installDir, const std::string& appData,
                         const std::string& documents) {
    const std::string suffix = "\\MORVALE_SaveData\\velmira\\save\\";
    switch (mode) {
        case 1:
            return appData + suffix;
        case 2:
            return documents + suffix;
        case 3:
            return documents + "\\My Games" + suffix;
        default:
            return installDir + "save\\";
    }
}

std::string SaveFolderFor(int mode, const std::string& installDir) {
    return SaveFolderIn(mode, installDir, kAppData, kDocuments);
}

void SetDir(const std::string& dir) {
    // The terminator byte is stored explicitly as part of the REG_SZ data.
    standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Dir", REG_SZ, dir + '\0');
}

const PackageFileDigest* FixturePackage() {
    // Built once on first call. The sizes 7, 70000 and 3000 match "new ini", 70000 'B' bytes and
    // 3000 'U' bytes as InstallFiles writes them.
    static const PackageFileDigest digests[3] = {
        DigestFromHex(7, "baa22e5b492dad6b798b05fc19c99acc48892276bb8dd24892c435175c9e436c"),
        DigestFromHex(70000, "fe83d2c176d81302c7eec64a3d8554b95bea35bd4566fa3ef5a5170ec23fdcdf"),
        DigestFromHex(3000, "386b08a1d745f0838c7febc25482ee98db7175894ffd6e52c66577d266091e09"),
    };
    return digests;
}

void InstallFiles(const std::string& installDir, int mode, const std::string& saveFolder) {
    // First, so that a relative install folder lands where the updater will look for it.
    standin::SetCurrentDir(kPackageDir);
    standin::WriteBytes(installDir + "inst.ini", "old ini");
    standin::MakeFolder(installDir + "pac");
    standin::WriteBytes(installDir + "pac\\bn.tvp", "old main pack");
    standin::WriteBytes(installDir + "pac\\update1.tvp", "old update pack");
    standin::WriteBytes(installDir + "velmira.exe", "game");
    // A 128-byte file reaches past byte 87, so the whole mode word is present.
    standin::WriteBytes(installDir + "tvcfg.dat", SettingsFile(128, static_cast<uint32_t>(mode)));
    // An empty saveFolder means the folder follows from the mode.
    const std::string saves = saveFolder.empty() ? SaveFolderFor(mode, installDir) : saveFolder;
    for (const char* name : kSaveFilesDeleted) {
        standin::WriteBytes(saves + name, "save");
    }
    for (const char* name : kSaveEntriesKept) {
        standin::WriteBytes(saves + name, "save");
    }
    const std::string package = std::string(kPackageDir) + "\\";
    standin::WriteBytes(package + "data\\inst.ini", "new ini");
    standin::WriteBytes(package + "data\\pac\\bn.tvp", std::string(70000, 'B'));
    standin::WriteBytes(package + "data\\pac\\update1.tvp", std::string(3000, 'U'));
    standin::WriteBytes(package + "Updater.exe", "updater");
    // Set last, so the updater checks against this package rather than the build's.
    ExpectedPackage = FixturePackage();
}

void Install(const std::string& installDir, int mode, const std::string& saveFolder) {
    // Dir holds installDir exactly as given, whether it is relative or absolute.
    SetDir(installDir);
    InstallFiles(installDir, mode, saveFolder);
}

}  // namespace installation
