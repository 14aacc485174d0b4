// Security descriptors and alternate data streams on POSIX: the file system
// keeps neither, so the extraction skips both and nothing here acts.
#include "platform/platform.h"

namespace vek {
namespace platform {

bool keepsSecurityAndStreams() { return false; }

bool enablePrivileges(const char* const* /*names*/, bool* granted, int count) {
  for (int i = 0; i < count; i++) granted[i] = false;
  return false;
}

bool setFileSecurity(const char* /*name*/, const WideChar* /*wideName*/, uint32_t /*information*/,
                     const void* /*descriptor*/) {
  setLastError(errorNotSupported);
  return false;
}

}  // namespace platform
}  // namespace vek
