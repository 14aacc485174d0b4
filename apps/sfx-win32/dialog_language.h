// The language module applied to real dialog windows: the right-to-left
// layout while a dialog gets its font, then its texts translated and its
// size scaled when it initialises. The lookups and the arithmetic live in
// shell/language.h; this file only makes the window calls.
#pragma once

#include <windows.h>

namespace vek {

// Every dialog procedure of the module calls this first, with every message
// and the dialog's resource name ("STARTDLG", "GETPASSWORD1", ...).
void dialogHook(HWND dialog, UINT message, const char* dialogName);

// Mirrors the dialog when the language asks for right-to-left.
void applyDirection(HWND dialog);

// Translates the caption and every child's text, and resizes the dialog and
// its children by the language's size factors for this dialog.
void localizeDialog(HWND dialog, const char* dialogName);

}  // namespace vek
