// The system's choosers the module opens: a folder for the destination and
// a file for the next volume.
#pragma once

#include <stddef.h>
#include <windows.h>

namespace vek {

// The folder browser, owned by owner, with a title. True with the chosen
// folder's path (cut to capacity) in output.
bool browseForFolder(HWND owner, const char* title, char* output, size_t capacity);

}  // namespace vek
