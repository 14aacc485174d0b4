// The language module on dialog windows. This first form leaves every
// dialog as its template made it.
#include "dialog_language.h"

namespace vek {

void dialogHook(HWND dialog, UINT message, const char* dialogName) {
  if (message == WM_SETFONT) applyDirection(dialog);
  if (message == WM_INITDIALOG) localizeDialog(dialog, dialogName);
}

void applyDirection(HWND dialog) { (void)dialog; }

void localizeDialog(HWND dialog, const char* dialogName) {
  (void)dialog;
  (void)dialogName;
}

}  // namespace vek
