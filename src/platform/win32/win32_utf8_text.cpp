// Text for the HTML view on Win32: whether documents are written in UTF-8
// (NT-class systems and Windows 98, build 1998, and later), and the
// conversion from the ANSI code page through UTF-16.
#include <windows.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool htmlDocumentsInUtf8() {
  OSVERSIONINFOA info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return true;
#pragma GCC diagnostic pop
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return true;
  return (info.dwBuildNumber & 0xFFFF) >= 1998;
}

bool narrowToUtf8(const char* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  output[0] = '\0';
  int units = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
  if (units <= 0) return false;
  WCHAR* wide = static_cast<WCHAR*>(allocate(static_cast<size_t>(units) * sizeof(WCHAR)));
  if (wide == nullptr) return false;
  bool converted = MultiByteToWideChar(CP_ACP, 0, source, -1, wide, units) == units;
  int limit = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  int bytes = converted ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, output, limit, nullptr, nullptr) : 0;
  release(wide);
  if (bytes <= 0) {
    output[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace platform
}  // namespace vek
