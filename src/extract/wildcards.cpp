// Wildcard matching of archived names against selection masks.
#include "extract/wildcards.h"

#include <string.h>

#include "common/text.h"
#include "extract/file_system.h"
#include "extract/paths.h"

namespace vek {

namespace {

constexpr char reservedPrefix[] = "__vek_";
constexpr int reservedPrefixLength = sizeof(reservedPrefix) - 1;

// Single bytes are folded as ASCII letters; bytes above 127 compare as they
// are, which also keeps trail bytes of double-byte characters apart.
char upperByte(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Whether text begins with prefix (prefixLength bytes), ignoring case. A text
// shorter than the prefix never does, and is not read past its end.
bool beginsWithNoCase(const char* text, const char* prefix, size_t prefixLength) {
  if (strlen(text) < prefixLength) return false;
  return compareNoCaseN(text, prefix, static_cast<int>(prefixLength)) == 0;
}

bool matchAfterStar(const char* rest, const char* name) {
  if (*rest == '\0') return true;
  if (*rest == '.') {
    if (rest[1] == '*' && rest[2] == '\0') return true;
    const char* dot = strchr(name, '.');
    if (rest[1] == '\0') return dot == nullptr || dot[1] == '\0';
    if (dot != nullptr) {
      name = dot;
      // A plain extension against the name's last dot: one comparison
      // instead of a trial at every position.
      if (strpbrk(rest, "*?") == nullptr && strchr(dot + 1, '.') == nullptr) {
        return compareNoCase(rest + 1, dot + 1) == 0;
      }
    }
  }
  for (; *name != '\0'; name++) {
    if (wildcardMatch(rest, name)) return true;
  }
  return false;
}

}  // namespace

bool wildcardMatch(const char* pattern, const char* name) {
  for (;;) {
    char wanted = upperByte(*pattern++);
    char present = upperByte(*name);
    if (wanted == '\0') return present == '\0';
    if (wanted == '*') return matchAfterStar(pattern, name);
    if (wanted == '?') {
      if (present == '\0') return false;
      name++;
    } else if (wanted == present) {
      name++;
    } else if (wanted == '.' && present == '\0') {
      // The dot stands for the end of the name; the rest of the pattern
      // goes on against the empty rest.
    } else {
      return false;
    }
  }
}

bool maskMatches(const char* mask, const char* name) {
  size_t maskLength = strlen(mask);
  if (beginsWithNoCase(name, mask, maskLength)) {
    char after = name[maskLength];
    if (after == '\0' || isPathSeparator(static_cast<uint8_t>(after))) return true;
  }

  char maskFolder[nameCapacity];
  char nameFolder[nameCapacity];
  directoryOf(mask, maskFolder, sizeof(maskFolder));
  directoryOf(name, nameFolder, sizeof(nameFolder));
  if (compareNoCase(mask, nameFolder) == 0) return true;

  if (hasWildcards(maskFolder, nullptr)) return wildcardMatch(mask, name);
  if (!hasWildcards(mask, nullptr)) {
    if (compareNoCase(maskFolder, nameFolder) != 0) return false;
  } else if (maskFolder[0] != '\0' && !beginsWithNoCase(nameFolder, maskFolder, strlen(maskFolder))) {
    return false;
  }

  const char* namePart = nameOfPath(name);
  if (beginsWithNoCase(namePart, reservedPrefix, reservedPrefixLength)) return false;
  return wildcardMatch(nameOfPath(mask), namePart);
}

}  // namespace vek
