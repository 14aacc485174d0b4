// The license dialog's window: the language hook, the side picture, the
// text area with the license in the license view, and the two buttons. The
// decisions are the license flow's (display/license_flow.h).
#include "license_dialog.h"

#include "dialog_language.h"
#include "display/license_flow.h"
#include "html_view.h"
#include "resources/resource.h"
#include "shell/script.h"
#include "shell/start_window.h"
#include "startup/run_state.h"
#include "win32_message_box.h"

namespace vek {
namespace {

const char dialogName[] = "LICENSEDLG";
// The license text of a script is a text block of at most 64 KB.
constexpr WPARAM licenseTextLimit = 65536;

class Win32License final : public LicenseDialog, public ScriptWindow {
 public:
  explicit Win32License(HINSTANCE instance) : instance_(instance) {}

  void attach(HWND dialog) { dialog_ = dialog; }

  // ---- LicenseDialog
  void runLicensePhase() override { runScript(this, runState.scriptText, PhaseLicense); }
  void showLicenseText(const char* text) override {
    HWND textArea = GetDlgItem(dialog_, IDC_LICENSE_TEXT);
    if (auto* view = static_cast<HtmlView*>(runState.licenseView)) {
      showText(view, instance_, textArea, text);
    } else {
      SetWindowTextA(textArea, text);
    }
  }
  void endDialog(int result) override { EndDialog(dialog_, result); }

  // ---- ScriptWindow: "License" sets the caption; the destination is not here.
  void setCaption(const char* text) override { SetWindowTextA(dialog_, text); }
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) override {
    return showWindowMessageBox(dialog_, text, caption, buttons, icon);
  }

 private:
  HINSTANCE instance_;
  HWND dialog_ = nullptr;
};

Win32License* licenseOf(HWND dialog) { return reinterpret_cast<Win32License*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

void initialise(HWND dialog, Win32License* license) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(license));
  license->attach(dialog);
  if (runState.startBitmap != nullptr) {
    SendDlgItemMessageA(dialog, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(runState.startBitmap));
  }
  SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_SETLIMITTEXT, licenseTextLimit, 0);
  initLicenseDialog(*license);
}

// The text control's own procedure, kept while it is subclassed below.
WNDPROC plainTextProcedure = nullptr;

// The text control without the edit controls' claim to be fully selected
// whenever it gets the focus: the dialog manager would otherwise show the
// whole license highlighted each time the dialog is activated.
LRESULT CALLBACK licenseTextProcedure(HWND text, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallWindowProcA(plainTextProcedure, text, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
  return result;
}

void keepTextUnselected(HWND text) {
  WNDPROC previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(licenseTextProcedure)));
  if (previous != licenseTextProcedure) plainTextProcedure = previous;
  SendMessageA(text, EM_SETSEL, 0, 0);
}

INT_PTR CALLBACK licenseDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, dialogName);
  switch (message) {
    case WM_INITDIALOG: {
      initialise(dialog, reinterpret_cast<Win32License*>(lParam));
      // The text takes the focus so that the keys scroll it.
      HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
      // (The dialog itself is not visible yet: the control's own style tells
      // whether the browser view covers it.)
      if (text == nullptr || (GetWindowLongA(text, GWL_STYLE) & WS_VISIBLE) == 0) return TRUE;
      keepTextUnselected(text);
      SetFocus(text);
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
      // The read-only text area takes the button-face colour of the dialog.
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_LICENSE_TEXT)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (Win32License* license = licenseOf(dialog)) licenseCommand(*license, LOWORD(wParam));
      }
      return TRUE;
    case WM_CLOSE:
      if (Win32License* license = licenseOf(dialog)) licenseCommand(*license, licenseCommandDecline);
      return TRUE;
    case WM_DESTROY:
      // The view's window goes with the dialog; the view must not keep it.
      if (auto* view = static_cast<HtmlView*>(runState.licenseView)) closeView(view);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int runLicenseDialogWindow(HINSTANCE instance, HWND owner) {
  Win32License license(instance);
  INT_PTR result = DialogBoxParamA(instance, dialogName, owner, licenseDialogProcedure,
                                   reinterpret_cast<LPARAM>(&license));
  return result == licenseAccepted ? licenseAccepted : licenseDeclined;
}

}  // namespace vek
