// Environment references in script values on Win32: the system's own
// expansion, cut to the caller's buffer.
#include <windows.h>

#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool expandEnvironment(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  output[0] = '\0';
  DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  DWORD needed = ExpandEnvironmentStringsA(source, output, size);
  if (needed == 0) {
    output[0] = '\0';
    return false;
  }
  if (needed <= size) return true;
  // Too long for the caller: expand into a block of the full size and keep
  // the head, so the result is cut rather than lost.
  char* whole = static_cast<char*>(allocate(needed));
  if (whole == nullptr) {
    output[0] = '\0';
    return false;
  }
  DWORD written = ExpandEnvironmentStringsA(source, whole, needed);
  bool expanded = written != 0 && written <= needed;
  if (expanded) {
    size_t length = strlen(whole);
    if (length >= capacity) length = capacity - 1;
    memcpy(output, whole, length);
    output[length] = '\0';
  } else {
    output[0] = '\0';
  }
  release(whole);
  return false;
}

}  // namespace platform
}  // namespace vek
