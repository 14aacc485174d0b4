// The start dialog on Windows: the StartWindow calls as dialog and control
// operations, and the dialog procedure, which passes every message through
// the language hook and hands the buttons to the start flow.
#include "start_dialog.h"

#include <commctrl.h>

#include "auto_complete.h"
#include "dialog_language.h"
#include "folder_browser.h"
#include "html_view.h"
#include "info_window.h"
#include "license_dialog.h"
#include "resources/resource.h"
#include "shell/start_flow.h"
#include "startup/run_state.h"
#include "win32_message_box.h"

namespace vek {
namespace {

const char dialogName[] = "STARTDLG";

HtmlView* startView() { return static_cast<HtmlView*>(runState.startView); }

int boundedCount(size_t capacity) { return capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity); }

Win32StartWindow* windowOf(HWND dialog) {
  return reinterpret_cast<Win32StartWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The buttons, pressed or sent; anything else from the controls is theirs.
bool handleCommand(Win32StartWindow* window, WPARAM wParam) {
  if (window == nullptr || window->flow() == nullptr || HIWORD(wParam) != BN_CLICKED) return false;
  switch (LOWORD(wParam)) {
    case IDOK:
      // Enter reaches the default button even while it is disabled: the
      // extraction must not start again inside itself.
      if (!runState.extracting) window->flow()->install();
      return true;
    case IDCANCEL:
      window->flow()->cancel();
      return true;
    case IDC_START_BROWSE:
      window->flow()->browse();
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK startDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogHook(dialog, message, dialogName);
  switch (message) {
    case WM_INITDIALOG: {
      auto* window = reinterpret_cast<Win32StartWindow*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(window));
      window->initialise(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      return handleCommand(windowOf(dialog), wParam) ? TRUE : FALSE;
    case WM_CLOSE:
      // The title bar's close box is "Cancel".
      if (Win32StartWindow* window = windowOf(dialog)) window->flow()->cancel();
      return TRUE;
    case WM_DESTROY:
      // The view's window goes with the dialog; the view must not keep it.
      if (HtmlView* view = startView()) closeView(view);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void Win32StartWindow::initialise(HWND dialog) {
  dialog_ = dialog;
  if (runState.startIcon != nullptr) {
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(runState.startIcon));
  }
  if (runState.startBitmap != nullptr) {
    SendDlgItemMessageA(dialog, IDC_START_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(runState.startBitmap));
  }
  textArea_ = replaceWithRichText(dialog, IDC_START_TEXT, &richText_);
  SendDlgItemMessageA(dialog, IDC_START_PROGRESS, PBM_SETRANGE32, 0, 100);
  enableAutoComplete(control(IDC_START_DESTINATION));
  flow_->initialise();
}

void Win32StartWindow::setCaption(const char* text) { SetWindowTextA(dialog_, text); }

void Win32StartWindow::setDestination(const char* path) { SetDlgItemTextA(dialog_, IDC_START_DESTINATION, path); }

void Win32StartWindow::addDestinationChoice(const char* path) {
  SendDlgItemMessageA(dialog_, IDC_START_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
}

BoxAnswer Win32StartWindow::showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  return showWindowMessageBox(dialog_, text, caption, buttons, icon);
}

void Win32StartWindow::endDialog(int result) { EndDialog(dialog_, result); }

void Win32StartWindow::getDestination(char* output, size_t capacity) {
  if (capacity == 0) return;
  output[0] = '\0';
  GetDlgItemTextA(dialog_, IDC_START_DESTINATION, output, boundedCount(capacity));
}

void Win32StartWindow::enableDestination(bool enabled) { EnableWindow(control(IDC_START_DESTINATION), enabled); }

void Win32StartWindow::enableBrowse(bool enabled) { EnableWindow(control(IDC_START_BROWSE), enabled); }

void Win32StartWindow::enableInstall(bool enabled) { EnableWindow(control(IDOK), enabled); }

void Win32StartWindow::setInstallText(const char* text) { SetDlgItemTextA(dialog_, IDOK, text); }

void Win32StartWindow::showText(const char* text) {
  if (HtmlView* view = startView()) {
    ::vek::showText(view, instance_, textArea_, text);
  } else {
    SetWindowTextA(textArea_, text);
  }
}

void Win32StartWindow::clearText() { SetWindowTextA(textArea_, ""); }

void Win32StartWindow::focusText() {
  // Through the dialog manager, so that the default button follows the focus.
  SendMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(textArea_), TRUE);
}

void Win32StartWindow::startLog() {
  if (HtmlView* view = startView()) closeView(view);
  ShowWindow(textArea_, SW_SHOW);
  SetWindowTextA(textArea_, "");
}

void Win32StartWindow::appendLine(const char* text, bool isError) { appendInfoLine(textArea_, richText_, text, isError); }

void Win32StartWindow::setProgress(int percent) {
  SendDlgItemMessageA(dialog_, IDC_START_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void Win32StartWindow::postInstall() {
  // The dialog manager would show the dialog only once its queue runs dry,
  // after the posted command: the user is to see the dialog first.
  ShowWindow(dialog_, SW_SHOW);
  PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(control(IDOK)));
}

void Win32StartWindow::show() {
  ShowWindow(dialog_, SW_SHOW);
  UpdateWindow(dialog_);
}

bool Win32StartWindow::handleNextEvent() {
  if (dialog_ == nullptr || !IsWindow(dialog_)) return false;
  MSG message;
  const BOOL got = GetMessageA(&message, nullptr, 0, 0);
  if (got <= 0) {
    // A quit request belongs to whoever loops outside; leave it for them.
    if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  if (!IsDialogMessageA(dialog_, &message)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}

bool Win32StartWindow::browseForFolder(const char* title, char* output, size_t capacity) {
  return ::vek::browseForFolder(dialog_, title, output, capacity);
}

int Win32StartWindow::openLicenseDialog() { return runLicenseDialogWindow(instance_, dialog_); }

bool runStartDialog(HINSTANCE instance, Win32StartWindow* window) {
  const INT_PTR result =
      DialogBoxParamA(instance, dialogName, nullptr, startDialogProcedure, reinterpret_cast<LPARAM>(window));
  return result != -1 || window->initialised();
}

}  // namespace vek
