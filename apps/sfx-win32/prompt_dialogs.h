// The modal dialogs through which the module asks the user during an
// extraction. Each runs its template from the resources, owned by owner
// (the start dialog, or none), and passes every message through the
// language hook first.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "shell/replace_question.h"

namespace vek {

// What a prompt dialog ended with.
enum class DialogAnswer {
  accepted,   // "OK"
  cancelled,  // "Cancel", Escape or the close box
  notShown,   // the dialog could not be created
};

// "GETPASSWORD1": the name of the encrypted file and an edit field that
// hides what is typed. On "OK" password holds the text (at most 127
// characters, cut to capacity).
DialogAnswer runPasswordDialog(HWND owner, const char* fileName, char* password, size_t capacity);

// "ASKNEXTVOL": the name of the required volume (a 1024-byte buffer),
// editable and with "Browse..."; on "OK" it holds the name as it was left.
DialogAnswer runNextVolumeDialog(HWND owner, char* volumeName);

// "REPLACEFILEDLG": the existing file with its icon, size and time beside
// the archived file's size and time; returns the button pressed.
ReplaceDialogResult runReplaceDialog(HWND owner, const char* fileName, uint64_t newSize, uint32_t newDosTime);

// "RENAMEDLG": the current name and an edit field starting with it. True
// with the new name (see acceptNewName) in fileName, a 1024-byte buffer.
bool runRenameDialog(HWND owner, char* fileName);

// The module's own instance, which holds the dialog templates.
inline HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }

}  // namespace vek
