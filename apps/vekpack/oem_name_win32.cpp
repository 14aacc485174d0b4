// Code page 437 through the system's tables, without best-fit
// substitutes, so that a character the code page lacks becomes '?' as it
// does on Linux rather than a look-alike letter.
#include <windows.h>

#include <vector>

#include "oem_name.h"

namespace vek::vekpack {

bool storedOemName(const char* name, char* output, size_t capacity) {
  constexpr UINT oemCodePage = 437;
  if (capacity == 0 || capacity > 0x7FFFFFFF) return false;
  const int units = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (units <= 0) return false;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), units) != units) return false;
  return WideCharToMultiByte(oemCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, output, static_cast<int>(capacity),
                             "?", nullptr) > 0;
}

}  // namespace vek::vekpack
