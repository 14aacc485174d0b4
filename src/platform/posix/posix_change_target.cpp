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

namespace {

// The last folder a walk ended in, while an extraction asks for it to be
// kept: the files of one folder follow each other in an archive, and each
// would otherwise walk its folders again for every call on its name.
// The descriptor belongs to the memory; the targets that use it count as
// users, and a walk forgotten while one is alive is closed by the last.
struct WalkedFolder {
  bool remembering = false;
  int descriptor = -1;
  int users = 0;
  bool stale = false;
  size_t length = 0;  // of the folder part of the path, without the last '/'
  char path[pathCapacity] = {};
};
WalkedFolder walked;

}  // namespace

void forgetWalkedFolder() {
  if (walked.users > 0) {
    walked.stale = true;
    return;
  }
  if (walked.descriptor >= 0) close(walked.descriptor);
  walked.descriptor = -1;
  walked.stale = false;
}

ChangeTarget::~ChangeTarget() {
  if (borrowed_) {
    walked.users--;
    if (walked.users == 0 && walked.stale) forgetWalkedFolder();
  } else if (folder_ != AT_FDCWD) {
    close(folder_);
  }
}

bool ChangeTarget::open(const char* name, const WideChar* wideName) {
  if (!systemPath(name, wideName, path_)) return false;
  // "sub/" names the folder sub itself.
  size_t length = strlen(path_);
  while (length > 1 && path_[length - 1] == '/') path_[--length] = '\0';
  leaf_ = path_;
  if (path_[0] == '/') return true;

  const char* lastSlash = strrchr(path_, '/');
  const size_t folderLength = lastSlash != nullptr ? static_cast<size_t>(lastSlash - path_) : 0;
  if (lastSlash != nullptr && walked.descriptor >= 0 && !walked.stale && walked.length == folderLength &&
      memcmp(walked.path, path_, folderLength) == 0) {
    folder_ = walked.descriptor;
    borrowed_ = true;
    walked.users++;
    leaf_ = lastSlash + 1;
    return true;
  }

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
  // While another target uses the remembered walk it stays; this one then
  // keeps its own descriptor.
  if (walked.remembering && folder_ != AT_FDCWD && walked.users == 0) {
    forgetWalkedFolder();
    walked.descriptor = folder_;
    walked.length = folderLength;
    memcpy(walked.path, path_, folderLength);
    walked.users = 1;
    borrowed_ = true;
  }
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

void rememberWalkedFolders(bool remember) {
  posix::forgetWalkedFolder();
  posix::walked.remembering = remember;
}

}  // namespace platform
}  // namespace vek
