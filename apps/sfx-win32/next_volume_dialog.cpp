// "ASKNEXTVOL": asks for the next volume of a split archive. The user may
// edit the name, or pick the file with "Browse...", before trying again.
#include "common/text.h"
#include "dialog_language.h"
#include "extract/paths.h"
#include "folder_browser.h"
#include "prompt_dialogs.h"
#include "resources/resource.h"
#include "startup/message_texts.h"

namespace vek {
namespace {

// One less than the buffer, so the field never holds more than GetDlgItemTextA can copy back with
// its terminator: a 1024-byte nameCapacity allows 1023 characters.
constexpr int volumeNameMaximum = static_cast<int>(nameCapacity) - 1;

// Reads the field as it stands, so the chooser starts from whatever the user has typed. The field
// is rewritten only when browseForVolume reports a choice, so cancelling the chooser leaves the
// typed name as it was.
void browseFromDialog(HWND dialog) {
  char name[nameCapacity];
  GetDlgItemTextA(dialog, IDC_VOLUME_NAME, name, sizeof name);
  // Its own copy: the chooser overwrites name with the chosen path.
  char namePart[nameCapacity];
  copyText(namePart, nameOfPath(name), sizeof namePart);
  if (browseForVolume(dialog, loadText(msgNextVolume), name, namePart)) {
    SetDlgItemTextA(dialog, IDC_VOLUME_NAME, name);
  }
}

INT_PTR CALLBACK nextVolumeProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, "ASKNEXTVOL");
  switch (message) {
    case WM_INITDIALOG:
      // The caller's buffer is kept in DWLP_USER for the IDOK case, and its current contents fill
      // the field.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SendDlgItemMessageA(dialog, IDC_VOLUME_NAME, EM_LIMITTEXT, volumeNameMaximum, 0);
      SetDlgItemTextA(dialog, IDC_VOLUME_NAME, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          char* volumeName = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
          // Writes straight into the caller's buffer; Cancel leaves that buffer as it was passed
          // in.
          GetDlgItemTextA(dialog, IDC_VOLUME_NAME, volumeName, static_cast<int>(nameCapacity));
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_VOLUME_BROWSE:
          browseFromDialog(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

DialogAnswer runNextVolumeDialog(HWND owner, char* volumeName) {
  INT_PTR result = DialogBoxParamA(moduleInstance(), "ASKNEXTVOL", owner, nextVolumeProcedure,
                                   reinterpret_cast<LPARAM>(volumeName));
  // DialogBoxParamA's own return values are mapped onto DialogAnswer, and any value other than
  // IDOK or IDCANCEL counts as not shown.
  if (result == IDOK) return DialogAnswer::accepted;
  return result == IDCANCEL ? DialogAnswer::cancelled : DialogAnswer::notShown;
}

}  // namespace vek
