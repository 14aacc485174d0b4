// Cutting a Windows-style parameter text into an argv for exec and for the
// Exec line of a launcher (see posix_shell_support.h for the rules).
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/posix_shell_support.h"

namespace vek {
namespace platform {
namespace posix {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool splitWindowsArguments(const char* text, ArgumentList* list) {
  list->items = nullptr;
  list->count = 0;
  list->storage = nullptr;
  size_t length = strlen(text);
  // Every argument is at most as long as its source and needs one
  // terminator; an argument takes at least one source character, except ""
  // which takes two.
  char* storage = static_cast<char*>(allocate(length * 2 + 2));
  char** items = static_cast<char**>(allocate((length + 2) * sizeof(char*)));
  if (storage == nullptr || items == nullptr) {
    release(storage);
    release(items);
    return false;
  }
  size_t count = 0;
  size_t written = 0;
  size_t i = 0;
  for (;;) {
    while (isBlank(text[i])) i++;
    if (text[i] == '\0') break;
    items[count++] = storage + written;
    bool quoted = false;
    while (text[i] != '\0' && (quoted || !isBlank(text[i]))) {
      if (text[i] == '\\') {
        size_t backslashes = 0;
        while (text[i] == '\\') {
          backslashes++;
          i++;
        }
        if (text[i] == '"') {
          for (size_t b = 0; b < backslashes / 2; b++) storage[written++] = '\\';
          if (backslashes % 2 == 1) {
            storage[written++] = '"';
            i++;
          }
        } else {
          for (size_t b = 0; b < backslashes; b++) storage[written++] = '\\';
        }
      } else if (text[i] == '"') {
        if (quoted && text[i + 1] == '"') {
          storage[written++] = '"';
          i += 2;
        } else {
          quoted = !quoted;
          i++;
        }
      } else {
        storage[written++] = text[i++];
      }
    }
    storage[written++] = '\0';
  }
  items[count] = nullptr;
  list->items = items;
  list->count = count;
  list->storage = storage;
  return true;
}

void freeArguments(ArgumentList* list) {
  release(list->items);
  release(list->storage);
  list->items = nullptr;
  list->storage = nullptr;
  list->count = 0;
}

}  // namespace posix
}  // namespace platform
}  // namespace vek
