// The system's choosers the module opens: a folder for the destination and
// a file for the next volume.
#pragma once

#include <stddef.h>
#include <windows.h>

namespace vek {

// The folder browser, owned by owner, with a title; file-system folders
// only. True with the chosen folder's path (cut to capacity) in output.
bool browseForFolder(HWND owner, const char* title, char* output, size_t capacity);

// The file-open chooser for a volume: it starts with name (a 1024-byte
// buffer) and lists the files called namePart, or all files when the user
// picks that filter; without a folder in name it opens in the current
// directory. True with the chosen file's full path in name.
bool browseForVolume(HWND owner, const char* title, char* name, const char* namePart);

}  // namespace vek
