// The game's settings file, any bytes and any length, through ResolveSaveFolder. Bytes past the
// first 128 are never read by the updater; the one at 128, when there, sets the length of the
// special folders (259 bytes less its value), so that save folders up to the longest are made.
#include <cstring>
#include <string>

#include "game/save_folder.h"
#include "platform/standin/control.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char kInstallDir[] = "C:\\Game\\";
const char kSaveFolderTail[] = "\\MORVALE_SaveData\\velmira\\save\\";

// The mode word as the file gives it: bytes 84 to 87, little-endian, missing bytes zero.
uint32_t ModeWord(const std::string& file) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (84 + i < file.size()) {
            word |= static_cast<uint32_t>(static_cast<unsigned char>(file[84 + i])) << (8 * i);
        }
    }
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Bytes(data, size);
    FreshWorld(false);
    size_t folderLength = size > 128 ? 259u - data[128] : 20;
    const std::string appData = "C:\\" + std::string(folderLength - 3, 'a');
    const std::string documents = "C:\\" + std::string(folderLength - 3, 'd');
    standin::SetSpecialFolder(CSIDL_APPDATA, appData.c_str());
    standin::SetSpecialFolder(CSIDL_PERSONAL, documents.c_str());
    Require(standin::WriteBytes(std::string(kInstallDir) + "tvcfg.dat", file), "fixture");
    SaveLocationMode = 0;
    SaveFolder[0] = '\0';

    Require(ResolveSaveFolder(kInstallDir) == 0, "a readable settings file passes");
    Require(standin::Boxes().empty(), "no box");
    uint32_t word = ModeWord(file);
    int mode = word <= 3 ? static_cast<int>(word) : 0;
    Require(SaveLocationMode == mode, "the mode word, or 0");
    std::string want;
    switch (mode) {
        case 1:
            want = appData + kSaveFolderTail;
            break;
        case 2:
            want = documents + kSaveFolderTail;
            break;
        case 3:
            want = documents + "\\My Games" + kSaveFolderTail;
            break;
        default:
            want = std::string(kInstallDir) + "save\\";
            break;
    }
    Require(memchr(SaveFolder, '\0', sizeof SaveFolder) != nullptr, "SaveFolder terminated");
    Require(want == SaveFolder, "SaveFolder as composed by the mode");
    Require(standin::OpenHandleCount() == 0, "the settings file closed");
    Require(standin::HeapBlocksOutstanding() == 0, "no heap block left");
    return 0;
}
