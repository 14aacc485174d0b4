// Folder-name completion in the start dialog's destination box, through the
// shell's SHAutoComplete. Where the system lacks it nothing happens.
#pragma once

#include <windows.h>

namespace vek {

// Attaches completion of file-system folders to control, or to the edit
// field inside it when control is a combo box. Failure is silent.
void enableAutoComplete(HWND control);

// At the end of the run: undoes the COM initialisation the completion
// needed, if it made one.
void releaseAutoComplete();

}  // namespace vek
