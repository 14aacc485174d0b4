// String operations on file names: name parts, the safe-relative policy for
// archived names, name validity, slashes and roots.
#include "extract/paths.h"

#include <string.h>

#include "extract/charset.h"
#include "extract/file_system.h"

namespace vek {

namespace {

// A drive prefix needs a single-byte first character: in a double-byte code
// page a trail byte 0x3A is part of the first character, not a colon.
bool hasDrivePrefix(const char* path) {
  return path[0] != '\0' && nextChar(path) == path + 1 && path[1] == ':';
}

bool isNameCharBad(uint8_t character, bool strict) {
  if (character == '?' || character == '*') return true;
  if (!strict) return false;
  return character < 32 || character == '<' || character == '>' || character == '|' ||
         character == '"';
}

// The body of makeSafeRelative for narrow and UTF-16 names. It looks at single
// units on purpose: every unit equal to a separator is treated as one, so a
// trail byte with the backslash value can only make it drop more, never less.
template <typename Char>
Char* safeRelative(Char* name, Char* output, size_t capacity) {
  const Char dot = '.';
  const Char colon = ':';
  const Char backslash = '\\';

  // Everything up to the last parent reference goes. A reference at the very
  // end ("a\b\..") counts too: kept, it would name the folder above the rest
  // of the name, which for "a\.." is the destination itself.
  Char* start = name;
  for (Char* p = name; *p != 0; p++) {
    if (isPathSeparator(p[0]) && p[1] == dot && p[2] == dot) {
      if (isPathSeparator(p[3])) {
        start = p + 4;
      } else if (p[3] == 0) {
        start = p + 3;
      }
    }
  }

  while (*start != 0) {
    Char* p = start;
    if (p[1] == colon) p += 2;
    if (p[0] == backslash && p[1] == backslash) {
      Char* server = p + 2;
      while (*server != 0 && *server != backslash) server++;
      if (*server == backslash) {
        Char* share = server + 1;
        while (*share != 0 && *share != backslash) share++;
        if (*share == backslash) p = share + 1;
      }
    }
    // Leading runs of separators and dots go up to their last separator, so
    // ".\", "..\", "...\" and "\" vanish while "..name" stays.
    for (Char* scan = p; *scan == dot || isPathSeparator(*scan); scan++) {
      if (isPathSeparator(*scan)) p = scan + 1;
    }
    if (p == start) break;
    start = p;
  }

  if (start[0] == dot && start[1] == dot && start[2] == 0) start += 2;

  if (output != nullptr && capacity > 0) {
    size_t length = 0;
    while (start[length] != 0 && length + 1 < capacity && length < nameCapacity - 1) length++;
    memmove(output, start, length * sizeof(Char));
    output[length] = 0;
    // The safe part has moved to the front of name; start would now point
    // into what is left of the old text.
    if (output == name) return name;
  }
  return start;
}

}  // namespace

const char* nameOfPath(const char* path) {
  const char* afterSeparator = nullptr;
  for (const char* p = path; *p != '\0'; p = nextChar(p)) {
    if (isPathSeparator(static_cast<uint8_t>(*p))) afterSeparator = p + 1;
  }
  if (afterSeparator != nullptr) return afterSeparator;
  if (hasDrivePrefix(path)) return path + 2;
  return path;
}

char* nameOfPath(char* path) { return const_cast<char*>(nameOfPath(static_cast<const char*>(path))); }

const WideChar* nameOfPathW(const WideChar* path) {
  size_t length = wideLength(path);
  for (size_t i = length; i > 0; i--) {
    if (isPathSeparator(path[i - 1])) return path + i;
  }
  if (path[0] != 0 && path[1] == ':') return path + 2;
  return path;
}

WideChar* nameOfPathW(WideChar* path) {
  return const_cast<WideChar*>(nameOfPathW(static_cast<const WideChar*>(path)));
}

const char* lastCharOf(const char* text) {
  const char* last = text;
  for (const char* p = text; *p != '\0'; p = nextChar(p)) last = p;
  return last;
}

char* lastCharOf(char* text) { return const_cast<char*>(lastCharOf(static_cast<const char*>(text))); }

const char* extensionOf(const char* path) { return findLastCharDbcs(nameOfPath(path), '.'); }

char* extensionOf(char* path) { return const_cast<char*>(extensionOf(static_cast<const char*>(path))); }

bool hasExtension(const char* path, const char* extension) {
  const char* dot = extensionOf(path);
  return dot != nullptr && compareNoCase(dot + 1, extension) == 0;
}

bool hasWildcards(const char* name, const WideChar* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    for (const WideChar* p = wideName; *p != 0; p++) {
      if (*p == '*' || *p == '?') return true;
    }
    return false;
  }
  if (name != nullptr) return findCharDbcs(name, '*') != nullptr || findCharDbcs(name, '?') != nullptr;
  return false;
}

void directoryOf(const char* path, char* output, size_t capacity) {
  if (capacity == 0) return;
  size_t length = static_cast<size_t>(nameOfPath(path) - path);
  if (length > capacity - 1) length = capacity - 1;
  memcpy(output, path, length);
  output[length] = '\0';
}

void removeNamePart(char* path) {
  size_t offset = static_cast<size_t>(nameOfPath(path) - path);
  if (offset < 2) {
    path[offset] = '\0';
  } else if (!hasDrivePrefix(path)) {
    path[offset - 1] = '\0';
  } else if (offset < 4) {
    path[offset] = '\0';
  } else {
    path[offset - 1] = '\0';
  }
}

char* makeSafeRelative(char* name, char* output, size_t capacity) {
  return safeRelative(name, output, capacity);
}

WideChar* makeSafeRelativeW(WideChar* name, WideChar* output, size_t capacity) {
  return safeRelative(name, output, capacity);
}

bool isNameValid(const char* name) {
  if (name[0] == '\0') return false;
  for (const char* p = name; *p != '\0'; p = nextChar(p)) {
    if (static_cast<uint8_t>(*p) < 32) return false;
    if (*p == ':' && p - name >= 2) return false;
  }
  return strpbrk(name, "?*<>|\"") == nullptr;
}

void makeNameValid(char* name, bool strict) {
  for (char* p = name; *p != '\0'; p = nextChar(p)) {
    if (isNameCharBad(static_cast<uint8_t>(*p), strict)) *p = '_';
    if (*p == ':' && p - name >= 2) *p = '_';
  }
}

char* slashesToBackslashes(char* text) {
  for (char* p = text; *p != '\0'; p = nextChar(p)) {
    if (*p == '/') *p = '\\';
  }
  return text;
}

char* slashesToBackslashes(const char* source, char* output, size_t size) {
  if (output != source) {
    if (size == 0) return output;
    size_t length = strlen(source);
    if (length >= size) {
      output[0] = '\0';
      return output;
    }
    memcpy(output, source, length + 1);
  }
  return slashesToBackslashes(output);
}

bool isDriveLetterPath(const char* path) {
  char first = path[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  return first >= 'A' && first <= 'Z' && path[1] == ':';
}

void rootOfPath(const char* path, char* output, size_t capacity) {
  if (capacity == 0) return;
  output[0] = '\0';
  if (isDriveLetterPath(path)) {
    formatText(output, capacity, "%c:\\", path[0]);
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* serverEnd = findCharDbcs(path + 2, '\\');
  if (serverEnd == nullptr) return;
  const char* shareEnd = findCharDbcs(serverEnd + 1, '\\');
  size_t length = shareEnd != nullptr ? static_cast<size_t>(shareEnd + 1 - path) : strlen(path);
  if (length > capacity - 1) length = capacity - 1;
  memcpy(output, path, length);
  output[length] = '\0';
}

}  // namespace vek
