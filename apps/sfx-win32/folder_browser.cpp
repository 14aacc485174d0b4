// The system's choosers. This first form has no folder browser yet.
#include "folder_browser.h"

namespace vek {

bool browseForFolder(HWND owner, const char* title, char* output, size_t capacity) {
  (void)owner;
  (void)title;
  (void)output;
  (void)capacity;
  return false;
}

}  // namespace vek
