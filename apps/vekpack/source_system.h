// What walking the paths of `vekpack a` needs from the system beyond the
// platform's directory search: how a path is written (separators, roots),
// symbolic links, and which folder a path really is. One side per system:
// source_system_posix.cpp, source_system_win32.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/platform.h"

namespace vek::vekpack {

// A path as the walk writes it: folders separated by '/' (Windows also
// takes '\' from the user and reads '/' as its separator).
std::string portablePath(const std::string& given);

// The length of the root a portable path starts with: "/" on POSIX; "/",
// "C:" and "C:/" on Windows. 0 for a relative path.
size_t rootLength(const std::string& path);

// A folder as the system knows it, whatever name or link leads to it.
struct FolderIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderIdentity& other) const { return volume == other.volume && index == other.index; }
};
bool identifyFolder(const std::string& path, FolderIdentity* identity);

// Whether the path itself is a symbolic link (on Windows also a junction).
bool isSymbolicLink(const std::string& path);

// For a link that is followed: the entry describes what the link leads to.
// False when that does not exist; *target then names where the link points
// ("" when that cannot be read).
bool describeLinkTarget(const std::string& path, platform::SearchEntry* entry, std::string* target);

// A plain file: not a folder, pipe, socket or device.
bool isRegularFile(const platform::SearchEntry& entry);

}  // namespace vek::vekpack
