// "RENAMEDLG": asks for a new name for the file to extract, starting from
// its current name.
#include "common/text.h"
#include "dialog_language.h"
#include "prompt_dialogs.h"
#include "resources/resource.h"

namespace vek {
namespace {

INT_PTR CALLBACK renameProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, "RENAMEDLG");
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      const char* fileName = reinterpret_cast<const char*>(lParam);
      SetDlgItemTextA(dialog, IDC_RENAME_CURRENT, fileName);
      SetDlgItemTextA(dialog, IDC_RENAME_NEW, fileName);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          char* fileName = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
          // Read whole, so that the cut to the length limit is acceptNewName's.
          char entered[nameCapacity];
          GetDlgItemTextA(dialog, IDC_RENAME_NEW, entered, sizeof entered);
          EndDialog(dialog, acceptNewName(entered, fileName) ? IDOK : IDCANCEL);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool runRenameDialog(HWND owner, char* fileName) {
  return DialogBoxParamA(moduleInstance(), "RENAMEDLG", owner, renameProcedure, reinterpret_cast<LPARAM>(fileName)) ==
         IDOK;
}

}  // namespace vek
