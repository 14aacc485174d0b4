// The message boxes the script and the start dialog show, owned by one of
// the module's dialogs.
#pragma once

#include <windows.h>

#include "shell/start_window.h"

namespace vek {

// A modal MessageBoxA owned by owner; closing a yes/no box without choosing
// answers boxNoAnswer.
BoxAnswer showWindowMessageBox(HWND owner, const char* text, const char* caption, BoxButtons buttons, BoxIcon icon);

}  // namespace vek
