// "GETPASSWORD1": asks for the password of an encrypted file. The edit field
// shows no characters (its template style) and every copy of the typed text
// this code makes is wiped once it has been handed on.

#include "common/text.h"
#include "dialog_language.h"
#include "prompt_dialogs.h"
#include "resources/resource.h"

namespace vek {
namespace {

// The typed buffer below is one byte larger, room for these 127 characters and the terminator.
constexpr int passwordMaximum = 127;

// Bundles the file name and the output buffer, because the dialog receives only one LPARAM.
struct PasswordRequest {
  const char* fileName;
  char* password;
  size_t capacity;
};

INT_PTR CALLBACK passwordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, "GETPASSWORD1");
  switch (message) {
    case WM_INITDIALOG: {
      // Stored so that WM_COMMAND can find the output buffer again.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      const PasswordRequest* request = reinterpret_cast<const PasswordRequest*>(lParam);
      SetDlgItemTextA(dialog, IDC_PASSWORD_FILE_NAME, request->fileName);
      SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, passwordMaximum, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      PasswordRequest* request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
      int id = LOWORD(wParam);
      if (id == IDOK) {
        char typed[passwordMaximum + 1];
        GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, typed, sizeof typed);
        // The text is cut to the caller's capacity.
        copyText(request->password, typed, request->capacity);
        // The stack copy is wiped before the dialog closes, so only the caller's buffer holds the
        // password.
        wipeMemory(typed, sizeof typed);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

DialogAnswer runPasswordDialog(HWND owner, const char* fileName, char* password, size_t capacity) {
  // With no room even for a terminator, the dialog is not shown and the buffer is not touched.
  if (capacity == 0) return DialogAnswer::notShown;
  // Starts empty, so the buffer never holds stale text while the dialog is open.
  password[0] = 0;
  PasswordRequest request = {fileName, password, capacity};
  INT_PTR result = DialogBoxParamA(moduleInstance(), "GETPASSWORD1", owner, passwordProcedure,
                                   reinterpret_cast<LPARAM>(&request));
  if (result == IDOK) return DialogAnswer::accepted;
  // Cancel or a failed dialog wipes the whole buffer, so the caller is never left with any part of
  // a password.
  wipeMemory(password, capacity);
  return result == IDCANCEL ? DialogAnswer::cancelled : DialogAnswer::notShown;
}

}  // namespace vek
