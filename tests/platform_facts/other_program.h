// What a fact needs from outside its own calls, with one side for each place the facts run:
// on the host, the stand-in's controls (other_program_standin.cpp); under Wine, a real helper
// process and the platform's own calls (other_program_wine.cpp).
#pragma once

#include <string>

#include "platform/win32.h"

namespace facts {

// Prepares a row's scene: its empty folder exists, nothing is held. False when it cannot.
bool PrepareScene(const std::string& folder);
// A folder, parents included (the updater's platform seam has no call that makes one).
bool MakeFolder(const std::string& path);
// A file made by other means than the ANSI calls, so that it may have a path longer than they
// take. Its parent folder must exist; the name is ASCII.
bool PlantFile(const std::string& path, const std::string& bytes);

// Another program holds the file open with this access and sharing (and a view of it mapped,
// when `mapped`) until Release. Returns an id > 0, or 0 when its open is refused.
int HoldFile(const std::string& path, DWORD access, DWORD share, bool mapped);
// Another program holds a mutex, or an event, of this name until Release. Id > 0, or 0.
int HoldMutex(const std::string& name);
int HoldEvent(const std::string& name);
void Release(int id);

// Registry set-up under HKEY_CURRENT_USER: a key, a value (parents created as needed), and a
// key that refuses to be opened for writing (its rights grant reading only).
void CreateKey(const std::string& subKey);
void SetValue(const std::string& subKey, const std::string& name, DWORD type,
              const std::string& data);
void DenyFullAccess(const std::string& subKey);

}  // namespace facts
