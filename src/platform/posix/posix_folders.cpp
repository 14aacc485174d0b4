// Folders, attributes and path queries on POSIX.
//
// Attributes: the directory bit comes from the file type, read-only means the
// owner may not write, and regular files carry the archive bit. The low 12
// mode bits ride in bits 16..27 under attributeUnixModeFlag, so permissions
// packed on a Unix host come back as they were.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

constexpr uint32_t unixModeShift = 16;
constexpr mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool fail(const char* path = nullptr) {
  posix::recordLastErrno(path);
  return false;
}

}  // namespace

namespace posix {

uint32_t attributesFromMode(mode_t mode) {
  uint32_t attributes = 0;
  if (S_ISDIR(mode)) attributes |= attributeDirectory;
  if (S_ISREG(mode)) attributes |= attributeArchive;
  if ((mode & S_IWUSR) == 0) attributes |= attributeReadOnly;
  attributes |= (static_cast<uint32_t>(mode) & 07777u) << unixModeShift;
  return attributes | attributeUnixModeFlag;
}

}  // namespace posix

uint32_t getAttributes(const char* name, const WideChar* wideName) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return invalidAttributes;
  struct stat info;
  if (fstatat(target.folder(), target.leaf(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    fail(target.errorPath());
    return invalidAttributes;
  }
  if (!S_ISLNK(info.st_mode)) return posix::attributesFromMode(info.st_mode);
  // A link describes what it points to, as a Win32 link does, and says that
  // it is one; a link to nothing is still there.
  struct stat pointedTo;
  if (fstatat(target.folder(), target.leaf(), &pointedTo, 0) == 0) info = pointedTo;
  return posix::attributesFromMode(info.st_mode) | attributeReparsePoint;
}

bool setAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return false;
  const char* path = target.path();
  struct stat info;
  if (fstatat(target.folder(), target.leaf(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail(path);
  // A link's mode means nothing, and the mode of what it points to is not ours to set.
  if (S_ISLNK(info.st_mode)) {
    posix::recordErrno(ELOOP);
    return false;
  }
  mode_t mode;
  if ((attributes & attributeUnixModeFlag) != 0) {
    // Permission bits only: set-user-id, set-group-id and sticky from an
    // archive would hand its author rights on this machine.
    mode = static_cast<mode_t>((attributes >> unixModeShift) & 0777u);
    if ((attributes & attributeReadOnly) != 0) mode &= ~writeBits;
  } else if (S_ISDIR(info.st_mode)) {
    // The Windows read-only bit on a folder only marks it for the shell;
    // taking the write bits away here would stop the files extracted into it.
    return true;
  } else {
    mode = info.st_mode & 07777;
    if ((attributes & attributeReadOnly) != 0) {
      mode &= ~writeBits;
    } else if ((mode & S_IWUSR) == 0) {
      // Writable again for the owner only: nothing tells which of group and
      // others the file was meant for.
      mode |= S_IWUSR;
    }
  }
  if ((info.st_mode & 07777) == mode) return true;
  return fchmodat(target.folder(), target.leaf(), mode, AT_SYMLINK_NOFOLLOW) == 0 || fail(path);
}

bool deleteFile(const char* name, const WideChar* wideName) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return false;
  posix::forgetWalkedFolder();
  return unlinkat(target.folder(), target.leaf(), 0) == 0 || fail(target.path());
}

bool removeFolder(const char* name, const WideChar* wideName) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return false;
  posix::forgetWalkedFolder();
  return unlinkat(target.folder(), target.leaf(), AT_REMOVEDIR) == 0 || fail(target.path());
}

bool renameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo) {
  posix::ChangeTarget source, target;
  if (!source.open(from, wideFrom) || !target.open(to, wideTo)) return false;
  posix::forgetWalkedFolder();
  // A Win32 move never replaces an existing target; rename() would, silently.
  if (renameat2(source.folder(), source.leaf(), target.folder(), target.leaf(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return fail(source.path());
  // File systems without the no-replace flag: check, then rename.
  struct stat info;
  if (fstatat(target.folder(), target.leaf(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    posix::recordErrno(EEXIST);
    return false;
  }
  return renameat(source.folder(), source.leaf(), target.folder(), target.leaf()) == 0 || fail(source.path());
}

bool createFolder(const char* name, const WideChar* wideName) {
  posix::ChangeTarget target;
  if (!target.open(name, wideName)) return false;
  if (mkdirat(target.folder(), target.leaf(), 0777) == 0) return true;
  // A missing parent is "path not found" for a folder, as CreateDirectory says.
  if (errno == ENOENT) {
    setLastError(errorPathNotFound);
    return false;
  }
  return fail(target.path());
}

bool createPrivateFolder(const char* name) {
  posix::ChangeTarget target;
  if (!target.open(name, nullptr)) return false;
  return mkdirat(target.folder(), target.leaf(), 0700) == 0 || fail(target.path());
}

bool fullPathOf(const char* name, char* output, size_t capacity) {
  if (capacity == 0) return false;
  size_t nameLength = strlen(name);
  if (name[0] == '/' || name[0] == '\\') {
    if (nameLength >= capacity) return false;
    memmove(output, name, nameLength + 1);
    return true;
  }
  char folder[posix::pathCapacity];
  if (getcwd(folder, sizeof(folder)) == nullptr) return fail();
  size_t folderLength = strlen(folder);
  bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '/';
  size_t total = folderLength + (needsSeparator ? 1 : 0) + nameLength;
  if (total >= capacity) return false;
  // output may be name itself: move the name into place before the folder.
  memmove(output + total - nameLength, name, nameLength + 1);
  memcpy(output, folder, folderLength);
  if (needsSeparator) output[folderLength] = '/';
  return true;
}

bool currentFolder(char* output, size_t capacity) {
  if (capacity == 0) return false;
  if (getcwd(output, capacity) != nullptr) return true;
  output[0] = '\0';
  return fail();
}

bool setCurrentFolder(const char* name) {
  char path[posix::pathCapacity];
  if (!posix::systemPath(name, nullptr, path)) return false;
  posix::forgetWalkedFolder();
  return chdir(path) == 0 || fail(path);
}

bool tempFolder(char* output, size_t capacity) {
  if (capacity == 0) return false;
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  size_t length = strlen(folder);
  bool needsSeparator = folder[length - 1] != '/';
  if (length + (needsSeparator ? 1 : 0) >= capacity) {
    output[0] = '\0';
    return false;
  }
  memcpy(output, folder, length);
  if (needsSeparator) output[length++] = '/';
  output[length] = '\0';
  return true;
}

namespace {

// One character of a UTF-8 text, case-folded; bytes that do not form UTF-8
// keep their value above the Unicode range so they still compare apart.
uint32_t nextFoldedChar(const unsigned char*& text, const unsigned char* end) {
  unsigned char lead = *text;
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  uint32_t value = 0;
  bool valid = length != 0 && text + length <= end;
  if (valid) {
    value = length == 1 ? lead : (lead & (0x7Fu >> length));
    for (size_t i = 1; i < length; i++) {
      if ((text[i] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      value = (value << 6) | (text[i] & 0x3Fu);
    }
  }
  if (!valid) {
    text++;
    return 0x110000u + lead;
  }
  text += length;
  return static_cast<uint32_t>(towlower(static_cast<wint_t>(value)));
}

}  // namespace

int compareNoCase(const char* a, const char* b, int length) {
  if (a == nullptr || b == nullptr) return -2;
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
  size_t limit = length < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(length);
  const unsigned char* leftEnd = left + strnlen(a, limit);
  const unsigned char* rightEnd = right + strnlen(b, limit);
  while (left < leftEnd && right < rightEnd) {
    uint32_t x = nextFoldedChar(left, leftEnd);
    uint32_t y = nextFoldedChar(right, rightEnd);
    if (x != y) return x < y ? -1 : 1;
  }
  if (left < leftEnd) return 1;
  if (right < rightEnd) return -1;
  return 0;
}

}  // namespace platform
}  // namespace vek
