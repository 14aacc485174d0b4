// Removing a folder with everything in it through the shell's file
// operation, the delete at the next restart for entries in use, and the
// Unix mode bits, which Windows files do not carry.
#include <windows.h>

#include <shellapi.h>
#include <string.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool removeFolderTree(const char* name) {
  // The shell's file operations want a full path, and the source list
  // ends with two zero bytes.
  char from[MAX_PATH * 4 + 2];
  if (name[0] == '\0') return false;
  DWORD length = GetFullPathNameA(name, sizeof from - 1, from, nullptr);
  if (length == 0 || length >= sizeof from - 1) return false;
  from[length + 1] = '\0';
  SHFILEOPSTRUCTA operation;
  ZeroMemory(&operation, sizeof operation);
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  // No confirmation, no progress, and not to the recycle bin (no FOF_ALLOWUNDO).
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool deleteAtRestart(const char* name) { return MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

uint32_t unixModeMask() { return 0; }

}  // namespace platform
}  // namespace vek
