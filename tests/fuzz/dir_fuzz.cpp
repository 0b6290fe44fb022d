// The registry value Dir through discovery: any declared type (the first four bytes, little-
// endian), any bytes and any length, with or without a terminator. A game is installed at
// C:\Game\, so a value naming it passes.
#include <cstring>
#include <string>

#include "app/discovery.h"
#include "app/messages.h"
#include "platform/standin/control.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const DWORD type = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                       static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
    const std::string value = Bytes(data + 4, size - 4);
    FreshWorld(false);
    standin::WriteBytes("C:\\Game\\inst.ini", "ini");
    standin::MakeFolder("C:\\Game\\pac");
    standin::RegSetValue(HKEY_CURRENT_USER, kRegistryKey, "Dir", type, value);

    // Exactly the buffers' sizes, filled with junk: nothing may rely on them being zeroed.
    char* installDir = new char[kPathBufferSize];
    char* probePath = new char[kPathBufferSize];
    memset(installDir, 0x7E, kPathBufferSize);
    memset(probePath, 0x7E, kPathBufferSize);
    UpdateStatus status = DiscoverInstallation(installDir, probePath);

    // The text as stored: up to its first zero byte, or the whole value when it has none and
    // fits 260 bytes; a value longer than a path cannot be read.
    const size_t zero = value.find('\0');
    const bool readable = zero != std::string::npos ? value.size() <= kPathBufferSize
                                                    : value.size() < kPathBufferSize;
    const std::string text = value.substr(0, zero);
    Require(memchr(installDir, '\0', kPathBufferSize) != nullptr, "InstallDir terminated");
    const auto& boxes = standin::Boxes();
    if (status == 0) {
        Require(boxes.empty(), "no box when discovery passes");
        Require(readable && text == installDir, "InstallDir is the value as stored");
    } else {
        Require(status == -1 && boxes.size() == 1, "one box when discovery stops");
        Require(boxes[0].caption == (readable ? CAP_ERROR_NO3 : CAP_ERROR_NO2),
                "the stop's caption");
        if (readable) {
            Require(text == installDir, "InstallDir is the value as stored");
        }
    }
    // Only whole compositions reach the platform.
    for (const std::string& path : standin::PathLog()) {
        Require(path == text + "inst.ini" || path == text + "pac",
                "a probe is a whole composition");
    }
    RegCloseKey(GameRegistryKey);
    GameRegistryKey = nullptr;
    Require(standin::OpenHandleCount() == 0 && standin::OpenKeyCount() == 0, "nothing left open");
    Require(standin::HeapBlocksOutstanding() == 0, "no heap block left");
    delete[] installDir;
    delete[] probePath;
    return 0;
}
