// Helpers shared by the Win32 files of the platform seam: the choice between
// the wide ("W") and the narrow ("A") form of a name, and FILETIME packing.
//
// Private to src/platform/win32/; nothing outside it includes this header.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace vek {
namespace platform {
namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(WideChar), "UTF-16 names pass to the W functions as they are");

inline const wchar_t* asWide(const WideChar* text) { return reinterpret_cast<const wchar_t*>(text); }

// The name form one system call gets: wide is set for a W call, else narrow
// for an A call. A missing narrow form is converted into the buffer.
struct ChosenName {
  const wchar_t* wide;
  const char* narrow;
  char converted[1024];
};

// The W form when the wide name is present and the system is NT-class, else
// the A form. False (ERROR_INVALID_PARAMETER) when there is no usable name.
bool chooseName(const char* name, const WideChar* wideName, ChosenName* chosen);

// chooseName for a call that changes a name: a relative name (one below the
// extraction's destination, the current folder) must not lead through a
// symbolic link or junction; false with ERROR_PATH_NOT_FOUND when a folder
// on the way is one. Absolute names pass unchecked.
bool chooseNameBelow(const char* name, const WideChar* wideName, ChosenName* chosen);
bool noLinkOnTheWay(const ChosenName& chosen);
// Whether the name itself is a symbolic link or junction.
bool isLink(const ChosenName& chosen);
// Removes the link at the name, never what it points to.
bool removeLink(const ChosenName& chosen);

inline FILETIME toFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

inline uint64_t fromFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace win32
}  // namespace platform
}  // namespace vek
