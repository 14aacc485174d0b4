// Names below the current folder reached without following a symbolic link
// or junction. The extraction makes its destination the current folder and
// hands over relative names; a link planted on the way (or where a folder
// of the archive goes) would carry its files anywhere on the disk. So every
// call that changes a relative name first looks at each folder on the way
// and refuses the name when one of them is a reparse point, as the POSIX
// side does by opening each folder without following links. Absolute names
// are the user's own choice and pass unchecked.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {
namespace win32 {

namespace {

constexpr size_t prefixCapacity = 1024;

bool isSeparator(unsigned int c) { return c == '\\' || c == '/'; }

template <typename Char>
bool isRelative(const Char* name) {
  if (isSeparator(static_cast<unsigned int>(name[0]))) return false;
  return !(name[0] != 0 && name[1] == ':');
}

bool isReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool wideWayIsPlain(const wchar_t* name) {
  wchar_t prefix[prefixCapacity];
  for (size_t i = 0; name[i] != 0; i++) {
    // Longer than any name the engine hands over: refused, not left unchecked.
    if (i + 1 >= prefixCapacity) return false;
    if (isSeparator(name[i]) && i > 0) {
      prefix[i] = 0;
      if (isReparsePoint(GetFileAttributesW(prefix))) return false;
    }
    prefix[i] = name[i];
  }
  return true;
}

bool narrowWayIsPlain(const char* name) {
  char prefix[prefixCapacity];
  for (size_t i = 0; name[i] != 0; i++) {
    if (i + 2 >= prefixCapacity) return false;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (isSeparator(c) && i > 0) {
      prefix[i] = 0;
      if (isReparsePoint(GetFileAttributesA(prefix))) return false;
    }
    prefix[i] = name[i];
    // The second byte of a double-byte character may look like a backslash.
    if (IsDBCSLeadByte(c) && name[i + 1] != 0) {
      i++;
      prefix[i] = name[i];
    }
  }
  return true;
}

}  // namespace

bool noLinkOnTheWay(const ChosenName& chosen) {
  const bool plain = chosen.wide != nullptr ? !isRelative(chosen.wide) || wideWayIsPlain(chosen.wide)
                                            : !isRelative(chosen.narrow) || narrowWayIsPlain(chosen.narrow);
  if (!plain) SetLastError(ERROR_PATH_NOT_FOUND);
  return plain;
}

bool chooseNameBelow(const char* name, const WideChar* wideName, ChosenName* chosen) {
  return chooseName(name, wideName, chosen) && noLinkOnTheWay(*chosen);
}

bool isLink(const ChosenName& chosen) {
  return isReparsePoint(chosen.wide != nullptr ? GetFileAttributesW(chosen.wide) : GetFileAttributesA(chosen.narrow));
}

bool removeLink(const ChosenName& chosen) {
  const DWORD attributes = chosen.wide != nullptr ? GetFileAttributesW(chosen.wide) : GetFileAttributesA(chosen.narrow);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A link to a folder (or a junction) goes as a folder does; either way
  // only the link is removed, never what it points to.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return (chosen.wide != nullptr ? RemoveDirectoryW(chosen.wide) : RemoveDirectoryA(chosen.narrow)) != 0;
  }
  return (chosen.wide != nullptr ? DeleteFileW(chosen.wide) : DeleteFileA(chosen.narrow)) != 0;
}

}  // namespace win32
}  // namespace platform
}  // namespace vek
