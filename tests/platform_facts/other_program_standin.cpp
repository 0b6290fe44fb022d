// The other programs and the set-up of the facts on the host: the stand-in's controls.
#include <fstream>

#include "platform/standin/control.h"
#include "tests/platform_facts/other_program.h"

namespace facts {
namespace {

// Held files and objects share one id space: files even, objects odd.
int FileId(int id) { return id > 0 ? id * 2 : 0; }
int ObjectId(int id) { return id > 0 ? id * 2 + 1 : 0; }

}  // namespace

bool PrepareScene(const std::string& folder) { return standin::MakeFolder(folder); }

bool MakeFolder(const std::string& path) { return standin::MakeFolder(path); }

bool PlantFile(const std::string& path, const std::string& bytes) {
    // The last backslash divides folder from name; only the folder is mapped to the host, and an
    // empty host path is taken as failure.
    size_t slash = path.rfind('\\');
    std::string folder = standin::HostPath(path.substr(0, slash));
    if (folder.empty())
        return false;
    // Written through a host stream, not the ANSI calls, so the path length they allow does not
    // apply.
    std::ofstream(folder + "/" + path.substr(slash + 1)) << bytes;
    return true;
}

int HoldFile(const std::string& path, DWORD access, DWORD share, bool mapped) {
    return FileId(mapped ? standin::HoldMappedFile(path, access, share)
                         : standin::HoldFile(path, access, share));
}

int HoldMutex(const std::string& name) { return ObjectId(standin::HoldMutex(name)); }
int HoldEvent(const std::string& name) { return ObjectId(standin::HoldEvent(name)); }

void Release(int id) {
    if (id <= 0)
        return;
    if (id % 2 == 0) {
        standin::ReleaseFile(id / 2);
    } else {
        standin::ReleaseObject(id / 2);
    }
}

void CreateKey(const std::string& subKey) { standin::RegCreateKey(HKEY_CURRENT_USER, subKey); }

void SetValue(const std::string& subKey, const std::string& name, DWORD type,
              const std::string& data) {
    standin::RegSetValue(HKEY_CURRENT_USER, subKey, name, type, data);
}

void DenyFullAccess(const std::string& subKey) {
    standin::RegDenyFullAccess(HKEY_CURRENT_USER, subKey);
}

}  // namespace facts
