// On POSIX the platform's OEM form is code page 437 already.
#include "oem_name.h"

#include "platform/platform.h"

namespace vek::vekpack {

bool storedOemName(const char* name, char* output, size_t capacity) {
  return platform::narrowToOem(name, output, capacity);
}

}  // namespace vek::vekpack
