// Directory search on Win32. An NT-class system is always searched through
// FindFirstFileW (a narrow search path is converted first) so that names the
// ANSI code page cannot hold still come back in their UTF-16 form; the
// narrow name of an entry is then its ANSI conversion.
#include <windows.h>

#include <string.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

namespace {

// Each copy below treats entry->wideName as holding this many WideChars, terminator included, so a
// found name longer than wideCapacity - 1 units is cut rather than written past the end.
constexpr size_t wideCapacity = 1024;

// Sizes and times arrive as two 32-bit halves and are joined high-first; for example sizeHigh 1
// and sizeLow 5 give 4294967301 bytes.
void fillCommon(SearchEntry* entry, DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& created,
                const FILETIME& accessed, const FILETIME& modified) {
  entry->attributes = attributes;
  entry->size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  entry->created = win32::fromFileTime(created);
  entry->accessed = win32::fromFileTime(accessed);
  entry->modified = win32::fromFileTime(modified);
}

void fillFromWide(SearchEntry* entry, const WIN32_FIND_DATAW& data) {
  const WideChar* found = reinterpret_cast<const WideChar*>(data.cFileName);
  size_t length = 0;
  // Stops one short of the capacity so that the terminator written after the loop always fits.
  while (length + 1 < wideCapacity && found[length] != 0) {
    entry->wideName[length] = found[length];
    length++;
  }
  entry->wideName[length] = 0;
  // A name the ANSI code page cannot hold leaves the narrow name empty while the wide name keeps
  // the full UTF-16 form.
  if (!wideToNarrow(found, entry->name, sizeof(entry->name))) entry->name[0] = '\0';
  if (!wideToNarrow(reinterpret_cast<const WideChar*>(data.cAlternateFileName), entry->shortName,
                    sizeof(entry->shortName))) {
    entry->shortName[0] = '\0';
  }
  fillCommon(entry, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime,
             data.ftLastAccessTime, data.ftLastWriteTime);
}

// Used only when the system is not NT-class; strnlen bounds each read to the fixed array even if
// it lacks a terminator.
void fillFromNarrow(SearchEntry* entry, const WIN32_FIND_DATAA& data) {
  size_t length = strnlen(data.cFileName, sizeof(data.cFileName));
  if (length >= sizeof(entry->name)) length = sizeof(entry->name) - 1;
  memcpy(entry->name, data.cFileName, length);
  entry->name[length] = '\0';
  // The wide name comes from the narrow name after any cut, so both forms name the same truncated
  // entry.
  if (!narrowToWide(entry->name, entry->wideName, wideCapacity)) entry->wideName[0] = 0;
  length = strnlen(data.cAlternateFileName, sizeof(data.cAlternateFileName));
  if (length >= sizeof(entry->shortName)) length = sizeof(entry->shortName) - 1;
  memcpy(entry->shortName, data.cAlternateFileName, length);
  entry->shortName[length] = '\0';
  fillCommon(entry, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime,
             data.ftLastAccessTime, data.ftLastWriteTime);
}

}  // namespace

SearchHandle findFirst(const char* searchPath, const WideChar* wideSearchPath, SearchEntry* entry) {
  HANDLE search;
  if (ntVersion() != 0) {
    WideChar converted[wideCapacity];
    const WideChar* path = wideSearchPath;
    // A missing or empty wide path falls back to converting the narrow one; with neither, the
    // search fails with ERROR_INVALID_PARAMETER and the entry is left untouched.
    if (path == nullptr || path[0] == 0) {
      if (searchPath == nullptr || !narrowToWide(searchPath, converted, wideCapacity)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return invalidSearch;
      }
      path = converted;
    }
    WIN32_FIND_DATAW data;
    search = FindFirstFileW(win32::asWide(path), &data);
    if (search != INVALID_HANDLE_VALUE) fillFromWide(entry, data);
  } else {
    win32::ChosenName chosen;
    // On a system that is not NT-class, chooseName never picks the wide form, so chosen.narrow is
    // always set when it succeeds.
    if (!win32::chooseName(searchPath, wideSearchPath, &chosen)) return invalidSearch;
    WIN32_FIND_DATAA data;
    search = FindFirstFileA(chosen.narrow, &data);
    if (search != INVALID_HANDLE_VALUE) fillFromNarrow(entry, data);
  }
  return reinterpret_cast<SearchHandle>(search);
}

// Takes the same ntVersion branch as findFirst, so the W or A call matches the kind of handle it
// opened; false at the end of the list or on error leaves the entry untouched.
bool findNext(SearchHandle search, SearchEntry* entry) {
  HANDLE handle = reinterpret_cast<HANDLE>(search);
  if (ntVersion() != 0) {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(handle, &data)) return false;
    fillFromWide(entry, data);
  } else {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(handle, &data)) return false;
    fillFromNarrow(entry, data);
  }
  return true;
}

void findClose(SearchHandle search) {
  // A failed findFirst hands back invalidSearch, which must not reach FindClose.
  if (search != invalidSearch) FindClose(reinterpret_cast<HANDLE>(search));
}

}  // namespace platform
}  // namespace vek
