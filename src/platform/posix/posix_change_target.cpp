// The walk to the folder that holds a name about to be changed. Each folder
// of a relative name is opened from the one before it with O_NOFOLLOW, so
// the walk stays inside the current folder's tree even when a link is
// swapped in while it runs; the descriptor of the last one anchors the
// *at() call that makes the change.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {
namespace posix {

ChangeTarget::~ChangeTarget() {
  if (folder_ != AT_FDCWD) close(folder_);
}

bool ChangeTarget::open(const char* name, const WideChar* wideName) {
  if (!systemPath(name, wideName, path_)) return false;
  // "sub/" names the folder sub itself.
  size_t length = strlen(path_);
  while (length > 1 && path_[length - 1] == '/') path_[--length] = '\0';
  leaf_ = path_;
  if (path_[0] == '/') return true;

  char* partStart = path_;
  for (char* p = path_; *p != '\0'; p++) {
    if (*p != '/') continue;
    *p = '\0';
    bool entered = enter(partStart);
    *p = '/';
    if (!entered) return false;
    partStart = p + 1;
  }
  leaf_ = partStart;
  return true;
}

bool ChangeTarget::enter(const char* part) {
  if (part[0] == '\0' || strcmp(part, ".") == 0) return true;
  int next;
  do {
    next = openat(folder_, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (next < 0 && errno == EINTR);
  if (next < 0) {
    // Missing, no folder, or a link: the folder the name needs is not there.
    recordErrno(errno == ENOENT || errno == ELOOP ? ENOTDIR : errno);
    return false;
  }
  if (folder_ != AT_FDCWD) close(folder_);
  folder_ = next;
  return true;
}

}  // namespace posix
}  // namespace platform
}  // namespace vek
