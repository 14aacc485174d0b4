// The Windows module's questions to the user: password, next volume,
// replacing an existing file and a new name for it.
#include "win32_prompts.h"

#include "startup/run_state.h"

namespace vek {

bool Win32Prompts::askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  (void)kind;
  (void)name;
  if (capacity > 0) buffer[0] = 0;
  return false;
}

bool Win32Prompts::askNextVolume(char* volumeName) {
  (void)volumeName;
  return false;
}

char Win32Prompts::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  (void)fileName;
  (void)newSize;
  (void)newDosTime;
  return replaceNo;
}

bool Win32Prompts::askRename(char* fileName) {
  (void)fileName;
  return false;
}

}  // namespace vek
