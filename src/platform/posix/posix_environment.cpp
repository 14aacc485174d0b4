// Environment references in script values on POSIX, read the way Windows
// expands them: "%NAME%" of a set variable becomes its value; anything else,
// "%NAME%" of an unset variable or a '%' without a partner, is copied as it
// stands.
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

namespace {

// Appends count bytes while room is left; remembers when something was cut.
struct BoundedOutput {
  char* text;
  size_t capacity;
  size_t length;
  bool cut;

  void put(const char* bytes, size_t count) {
    size_t room = capacity - 1 - length;
    if (count > room) {
      count = room;
      cut = true;
    }
    memcpy(text + length, bytes, count);
    length += count;
  }
};

}  // namespace

bool expandEnvironment(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  BoundedOutput out = {output, capacity, 0, false};
  const char* p = source;
  while (*p != '\0') {
    if (*p == '%') {
      const char* close = strchr(p + 1, '%');
      if (close != nullptr) {
        // The name between the two percent signs, bounded like any name.
        char name[1024];
        size_t nameLength = static_cast<size_t>(close - (p + 1));
        if (nameLength > 0 && nameLength < sizeof(name)) {
          memcpy(name, p + 1, nameLength);
          name[nameLength] = '\0';
          if (const char* value = getenv(name)) {
            out.put(value, strlen(value));
            p = close + 1;
            continue;
          }
        }
        // An unset (or empty) name is copied whole, both percent signs
        // included, and the scan goes on after it.
        out.put(p, static_cast<size_t>(close + 1 - p));
        p = close + 1;
        continue;
      }
      // A '%' without a partner stays as it is.
      out.put(p, 1);
      p++;
      continue;
    }
    const char* next = strchr(p, '%');
    size_t count = next != nullptr ? static_cast<size_t>(next - p) : strlen(p);
    out.put(p, count);
    p += count;
  }
  output[out.length] = '\0';
  return !out.cut;
}

}  // namespace platform
}  // namespace vek
