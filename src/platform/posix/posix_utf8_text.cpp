// Text for the HTML view on POSIX: the narrow code page is UTF-8 already,
// so documents are always UTF-8 and the conversion is a copy.
#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool htmlDocumentsInUtf8() { return true; }

bool narrowToUtf8(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  size_t length = strlen(source);
  if (length >= capacity) {
    output[0] = '\0';
    return false;
  }
  memmove(output, source, length + 1);
  return true;
}

}  // namespace platform
}  // namespace vek
