// Removing a folder with everything in it ("Delete" of a folder, the
// temporary folder at the end of a run), the delayed delete that POSIX does
// not have, and the permission bits an archived Unix mode may set.
//
// The removal works on directory descriptors (openat with O_NOFOLLOW,
// unlinkat), so a symbolic link inside the tree, or one swapped in while it
// is being removed, is deleted as a link and never followed.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

// Each level holds one descriptor open; archived paths are far shallower.
constexpr int depthLimit = 256;

bool removeEntryAt(int parent, const char* name, int depth) {
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    posix::recordLastErrno();
    return false;
  }
  if (depth >= depthLimit) return false;
  int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    posix::recordLastErrno();
    return false;
  }
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    posix::recordLastErrno();
    close(folder);
    return false;
  }
  bool removed = true;
  while (dirent* entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (!removeEntryAt(dirfd(listing), entry->d_name, depth + 1)) removed = false;
  }
  closedir(listing);
  if (unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
    posix::recordLastErrno();
    removed = false;
  }
  return removed;
}

}  // namespace

bool removeFolderTree(const char* name) {
  posix::forgetWalkedFolder();
  char path[posix::pathCapacity];
  if (!posix::systemPath(name, nullptr, path)) return false;
  // A trailing slash would make the last component follow a link.
  size_t length = strlen(path);
  while (length > 1 && path[length - 1] == '/') path[--length] = '\0';
  if (length == 0 || strcmp(path, "/") == 0) return false;
  return removeEntryAt(AT_FDCWD, path, 0);
}

bool deleteAtRestart(const char* name) {
  (void)name;
  return false;
}

uint32_t unixModeMask() {
  // umask can only be read by setting it; the module runs on one thread.
  mode_t mask = umask(0);
  umask(mask);
  return 0777u & ~static_cast<uint32_t>(mask);
}

}  // namespace platform
}  // namespace vek
