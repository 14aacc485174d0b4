// The Windows module's UiPrompts.
#include "win32_prompts.h"

#include <string.h>
#include <windows.h>
#include <commctrl.h>

#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek {
namespace {

// Control ids of the start dialog.
constexpr int installButtonId = IDOK;
constexpr int progressBarId = 104;

HWND dialogWindow() { return static_cast<HWND>(runState.dialogWindow); }

int progressPercent(uint64_t total, uint64_t position) {
  // Large sizes are scaled down first so that position * 100 cannot overflow.
  if (position > 1000000) {
    position >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (position > total) return 100;
  return static_cast<int>(position * 100 / total);
}

}  // namespace

void Win32Prompts::showMessage(const char* text, bool isError) {
  if (isError) log_.push('!');
  log_.append(text, strlen(text));
  log_.append("\r\n", 2);
  // A copy for whoever started the module with a standard output (a console
  // or a test harness); a module started from the shell has none.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (isError) WriteFile(output, "ERROR: ", 7, &written, nullptr);
    WriteFile(output, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    WriteFile(output, "\r\n", 2, &written, nullptr);
  }
}

void Win32Prompts::setProgress(uint64_t total, uint64_t position) {
  if (HWND dialog = dialogWindow()) {
    SendDlgItemMessageA(dialog, progressBarId, PBM_SETPOS, static_cast<WPARAM>(progressPercent(total, position)), 0);
  }
  pumpOneMessage();
}

void Win32Prompts::pumpOneMessage() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool Win32Prompts::askWriteRetry(const char* text) {
  return MessageBoxA(dialogWindow(), text, loadText(msgError), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

void Win32Prompts::finishAfterFatal() {
  HWND dialog = dialogWindow();
  if (dialog == nullptr) return;
  SetDlgItemTextA(dialog, installButtonId, loadText(msgClose));
  ShowWindow(dialog, SW_SHOW);
  // With nothing to read the dialog closes itself: "Close" ends it.
  if (runState.scriptLength == 0 && !runState.logStarted) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(installButtonId, BN_CLICKED), 0);
  }
  // The stop waits until the user has closed the dialog.
  MSG message;
  while (runState.cancelState != cancelFinished && IsWindow(dialog) && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace vek
