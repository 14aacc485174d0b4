// The wide-or-narrow choice that every Win32 file call of the seam makes,
// and names as the user reads them.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {
namespace win32 {

bool chooseName(const char* name, const WideChar* wideName, ChosenName* chosen) {
  chosen->wide = nullptr;
  chosen->narrow = nullptr;
  chosen->converted[0] = '\0';
  bool hasWide = wideName != nullptr && wideName[0] != 0;
  if (hasWide && ntVersion() != 0) {
    chosen->wide = asWide(wideName);
    return true;
  }
  if (name != nullptr) {
    chosen->narrow = name;
    return true;
  }
  if (hasWide && wideToNarrow(wideName, chosen->converted, sizeof(chosen->converted))) {
    chosen->narrow = chosen->converted;
    return true;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace win32

// '\' is this system's own separator: names are shown as they are.
void useSystemSeparators(char* text) { (void)text; }

}  // namespace platform
}  // namespace vek
