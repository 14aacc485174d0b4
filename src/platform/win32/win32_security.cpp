// Security descriptors and privileges on Win32. Alternate data streams need
// nothing of their own: "file:name" opens through CreateFile like any file.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

bool keepsSecurityAndStreams() { return ntVersion() != 0; }

bool enablePrivileges(const char* const* names, bool* granted, int count) {
  for (int i = 0; i < count; i++) granted[i] = false;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  for (int i = 0; i < count; i++) {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, names[i], &privileges.Privileges[0].Luid)) continue;
    // AdjustTokenPrivileges succeeds also when it assigned nothing; only
    // ERROR_SUCCESS afterwards means the privilege is really held.
    SetLastError(ERROR_SUCCESS);
    granted[i] =
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return true;
}

bool setFileSecurity(const char* name, const WideChar* wideName, uint32_t information, const void* descriptor) {
  win32::ChosenName chosen;
  if (!win32::chooseName(name, wideName, &chosen)) return false;
  // The descriptor comes from the archive; the call only reads it.
  PSECURITY_DESCRIPTOR data = const_cast<void*>(descriptor);
  return chosen.wide != nullptr ? SetFileSecurityW(chosen.wide, information, data) != 0
                                : SetFileSecurityA(chosen.narrow, information, data) != 0;
}

}  // namespace platform
}  // namespace vek
