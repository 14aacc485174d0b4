// The Windows module's UiPrompts: message lines, progress, the message pump,
// the write-error box and the fatal stop, routed to the start dialog.
#include "win32_prompts.h"

#include <string.h>
#include <windows.h>

#include "shell/start_flow.h"
#include "shell/start_window.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek {
namespace {

HWND dialogWindow() { return static_cast<HWND>(runState.dialogWindow); }

// A copy of every line for whoever started the module with a standard
// output (a console or a test harness); a module started from the shell
// has none, and then this does nothing.
void copyToStandardOutput(const char* text, bool isError) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (isError) WriteFile(output, "ERROR: ", 7, &written, nullptr);
  WriteFile(output, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  WriteFile(output, "\r\n", 2, &written, nullptr);
}

}  // namespace

void Win32Prompts::showMessage(const char* text, bool isError) {
  copyToStandardOutput(text, isError);
  // Without the start dialog a line has no window to go to.
  if (flow_ != nullptr) flow_->showMessage(text, isError);
}

void Win32Prompts::setProgress(uint64_t total, uint64_t position) {
  if (flow_ != nullptr && dialogWindow() != nullptr) {
    flow_->setProgress(total, position);
  } else {
    pumpOneMessage();
  }
}

void Win32Prompts::pumpOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  if (message.message == WM_QUIT) {
    // Not ours to take: the loop that waits for it must still see it.
    PostQuitMessage(static_cast<int>(message.wParam));
    return;
  }
  // Through the dialog manager first, so that Escape, Tab and Enter work in
  // the start dialog while the extraction runs.
  HWND dialog = dialogWindow();
  if (dialog != nullptr && IsDialogMessageA(dialog, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

bool Win32Prompts::askWriteRetry(const char* text) {
  // The box must not hide why the write failed from the caller.
  const DWORD lastError = GetLastError();
  const int answer = MessageBoxA(dialogWindow(), text, loadText(msgError), MB_RETRYCANCEL | MB_ICONWARNING);
  if (lastError != 0) SetLastError(lastError);
  return answer == IDRETRY;
}

void Win32Prompts::finishAfterFatal() {
  if (flow_ == nullptr) return;
  // The stop can come in the middle of the extraction, which disabled
  // "Install"; as "Close" it must be pressable again.
  if (runState.dialogWindow != nullptr) flow_->window()->enableInstall(true);
  flow_->finishAfterFatal();
}

}  // namespace vek
