// Folders, attributes and path queries on Win32.
#include <windows.h>

#include <string.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

namespace {

constexpr size_t wideCapacity = 1024;

// Both names of a two-name call in one form: W when either has a wide name
// on an NT-class system (the other is converted), else A.
struct NamePair {
  win32::ChosenName first, second;
  WideChar convertedFirst[wideCapacity], convertedSecond[wideCapacity];
};

bool chooseBoth(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo, NamePair* pair) {
  bool fromWide = wideFrom != nullptr && wideFrom[0] != 0;
  bool toWide = wideTo != nullptr && wideTo[0] != 0;
  if ((fromWide || toWide) && ntVersion() != 0) {
    if (!fromWide) {
      if (from == nullptr || !narrowToWide(from, pair->convertedFirst, wideCapacity)) return false;
      wideFrom = pair->convertedFirst;
    }
    if (!toWide) {
      if (to == nullptr || !narrowToWide(to, pair->convertedSecond, wideCapacity)) return false;
      wideTo = pair->convertedSecond;
    }
  }
  return win32::chooseNameBelow(from, wideFrom, &pair->first) && win32::chooseNameBelow(to, wideTo, &pair->second);
}

// The result of the A functions that fill a buffer and return the length
// without the terminator, or the size needed when the buffer is too small.
bool filledWithin(DWORD result, size_t capacity, char* output) {
  if (result != 0 && result < capacity) return true;
  if (capacity > 0) output[0] = '\0';
  return false;
}

DWORD capacityArgument(size_t capacity) { return capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity); }

}  // namespace

uint32_t getAttributes(const char* name, const WideChar* wideName) {
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return invalidAttributes;
  return chosen.wide != nullptr ? GetFileAttributesW(chosen.wide) : GetFileAttributesA(chosen.narrow);
}

bool setAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
  // Attributes from a Unix host carry their mode in the high half, which
  // means nothing here: only the Win32 bits in the low half apply.
  if ((attributes & attributeUnixModeFlag) != 0) attributes &= 0xFFFFu;
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return false;
  return (chosen.wide != nullptr ? SetFileAttributesW(chosen.wide, attributes)
                                 : SetFileAttributesA(chosen.narrow, attributes)) != 0;
}

bool deleteFile(const char* name, const WideChar* wideName) {
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return false;
  return (chosen.wide != nullptr ? DeleteFileW(chosen.wide) : DeleteFileA(chosen.narrow)) != 0;
}

bool removeFolder(const char* name, const WideChar* wideName) {
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return false;
  return (chosen.wide != nullptr ? RemoveDirectoryW(chosen.wide) : RemoveDirectoryA(chosen.narrow)) != 0;
}

bool renameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo) {
  NamePair* pair = static_cast<NamePair*>(allocate(sizeof(NamePair)));
  if (pair == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  bool ok = false;
  if (chooseBoth(from, wideFrom, to, wideTo, pair)) {
    ok = (pair->first.wide != nullptr ? MoveFileW(pair->first.wide, pair->second.wide)
                                      : MoveFileA(pair->first.narrow, pair->second.narrow)) != 0;
  }
  DWORD error = GetLastError();
  release(pair);
  SetLastError(error);
  return ok;
}

bool createFolder(const char* name, const WideChar* wideName) {
  win32::ChosenName chosen;
  if (!win32::chooseNameBelow(name, wideName, &chosen)) return false;
  return (chosen.wide != nullptr ? CreateDirectoryW(chosen.wide, nullptr) : CreateDirectoryA(chosen.narrow, nullptr)) !=
         0;
}

bool createPrivateFolder(const char* name) { return CreateDirectoryA(name, nullptr) != 0; }

bool fullPathOf(const char* name, char* output, size_t capacity) {
  // GetFullPathNameA may not read and write the same buffer.
  char copy[1024];
  if (name == output) {
    size_t length = strlen(name);
    if (length >= sizeof(copy)) return false;
    memcpy(copy, name, length + 1);
    name = copy;
  }
  return filledWithin(GetFullPathNameA(name, capacityArgument(capacity), output, nullptr), capacity, output);
}

bool currentFolder(char* output, size_t capacity) {
  return filledWithin(GetCurrentDirectoryA(capacityArgument(capacity), output), capacity, output);
}

bool setCurrentFolder(const char* name) { return SetCurrentDirectoryA(name) != 0; }

bool tempFolder(char* output, size_t capacity) {
  return filledWithin(GetTempPathA(capacityArgument(capacity), output), capacity, output);
}

int compareNoCase(const char* a, const char* b, int length) {
  int result = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, length, b, length);
  return result == 0 ? -2 : result - 2;
}

}  // namespace platform
}  // namespace vek
