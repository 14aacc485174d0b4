// Code pages on Win32: the narrow form is the ANSI code page (CP_ACP), the OEM
// form the OEM code page, and the OS kind comes from GetVersionExA once.
#include <windows.h>

#include <string.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

namespace {

int capacityArgument(size_t capacity) { return capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity); }

// OemToCharBuffA and CharToOemBuffA convert a counted run and may work in
// place; a source too long for the output is cut and reported.
bool convertCounted(BOOL(WINAPI* convert)(LPCSTR, LPSTR, DWORD), const char* source, char* output,
                    size_t capacity) {
  if (capacity == 0) return false;
  size_t length = strlen(source);
  bool fits = length < capacity;
  if (!fits) length = capacity - 1;
  if (length > 0) convert(source, output, static_cast<DWORD>(length));
  output[length] = '\0';
  return fits;
}

// The OS kind, filled on first use: whether it has been read, the platform
// id and the major version. All start as zero, so they take no initialised
// data in the module.
bool versionKnown;
int32_t platformId;
int32_t majorVersion;

}  // namespace

bool narrowLeadBytes(uint8_t leadBytes[256]) {
  for (int byte = 0; byte < 256; byte++) leadBytes[byte] = IsDBCSLeadByte(static_cast<BYTE>(byte)) ? 1 : 0;
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

bool wideToNarrow(const WideChar* source, char* output, size_t capacity) {
  if (capacity == 0) return false;
  if (WideCharToMultiByte(CP_ACP, 0, win32::asWide(source), -1, output, capacityArgument(capacity), nullptr,
                          nullptr) != 0) {
    return true;
  }
  output[0] = '\0';  // a failed conversion may leave an unterminated part
  return false;
}

bool narrowToWide(const char* source, WideChar* output, size_t capacity) {
  if (capacity == 0) return false;
  if (MultiByteToWideChar(CP_ACP, 0, source, -1, reinterpret_cast<wchar_t*>(output), capacityArgument(capacity)) !=
      0) {
    return true;
  }
  output[0] = 0;
  return false;
}

bool oemToNarrow(const char* source, char* output, size_t capacity) {
  return convertCounted(OemToCharBuffA, source, output, capacity);
}

bool narrowToOem(const char* source, char* output, size_t capacity) {
  return convertCounted(CharToOemBuffA, source, output, capacity);
}

uint8_t upperOemChar(uint8_t character) {
  char oem = static_cast<char>(character);
  char ansi;
  OemToCharBuffA(&oem, &ansi, 1);
  // With the high word zero, CharUpperA takes its argument as one character.
  LPSTR upper = CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<uint8_t>(ansi))));
  ansi = static_cast<char>(reinterpret_cast<ULONG_PTR>(upper) & 0xFF);
  CharToOemBuffA(&ansi, &oem, 1);
  return static_cast<uint8_t>(oem);
}

int32_t ntVersion() {
  if (!versionKnown) {
    versionKnown = true;
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    majorVersion = ok ? static_cast<int32_t>(info.dwMajorVersion) : 0;
    platformId = ok ? static_cast<int32_t>(info.dwPlatformId) : 0;
  }
  return platformId == VER_PLATFORM_WIN32_NT ? majorVersion : 0;
}

}  // namespace platform
}  // namespace vek
