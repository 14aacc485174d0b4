// The POSIX side of walking the paths of `vekpack a`: '/' is the only
// separator, folders are told apart by device and inode, and the directory
// search already describes what a symbolic link leads to.
#include <sys/stat.h>

#include <system_error>

#include "source_system.h"
#include "system_path.h"

namespace vek::vekpack {

namespace fs = std::filesystem;

std::string portablePath(const std::string& given) { return given; }

size_t rootLength(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

bool identifyFolder(const std::string& path, FolderIdentity* identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  identity->volume = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool isSymbolicLink(const std::string& path) {
  std::error_code failure;
  return fs::is_symlink(fs::symlink_status(systemPath(path), failure));
}

bool describeLinkTarget(const std::string& path, platform::SearchEntry*, std::string* target) {
  std::error_code failure;
  if (fs::exists(systemPath(path), failure)) return true;
  const fs::path pointsTo = fs::read_symlink(systemPath(path), failure);
  *target = failure ? std::string() : pathText(pointsTo);
  return false;
}

// The search marks regular files with the archive bit; pipes, sockets and
// devices carry neither it nor the folder bit.
bool isRegularFile(const platform::SearchEntry& entry) {
  return (entry.attributes & platform::attributeDirectory) == 0 &&
         (entry.attributes & platform::attributeArchive) != 0;
}

}  // namespace vek::vekpack
