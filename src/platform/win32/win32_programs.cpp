// Starting the script's programs on Win32 through the shell and waiting for
// them, and the calls on the start dialog and the message queue that the
// wait makes.
#include <windows.h>

#include <shellapi.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool shellExecute(const char* verb, const char* file, const char* parameters, bool showErrors,
                  ProcessHandle* process) {
  *process = noProcess;
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV;
  if (!showErrors) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters != nullptr && parameters[0] != '\0' ? parameters : nullptr;
  // No working folder: the program starts in the destination, the current folder.
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return false;
  *process = reinterpret_cast<ProcessHandle>(info.hProcess);
  return true;
}

void waitForInputIdle(ProcessHandle process, uint32_t timeout) {
  if (process != noProcess) WaitForInputIdle(reinterpret_cast<HANDLE>(process), timeout);
}

bool waitForProcess(ProcessHandle process, uint32_t timeout) {
  if (process == noProcess) return true;
  return WaitForSingleObject(reinterpret_cast<HANDLE>(process), timeout) != WAIT_TIMEOUT;
}

void closeProcess(ProcessHandle process) {
  if (process != noProcess) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

bool isWindowVisible(void* window) {
  return window != nullptr && IsWindowVisible(static_cast<HWND>(window)) != 0;
}

void showWindow(void* window, bool show) {
  if (window != nullptr) ShowWindow(static_cast<HWND>(window), show ? SW_SHOW : SW_HIDE);
}

void discardPendingMessage() {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
}

bool hasDialogResource(const char* name) {
  return FindResourceA(GetModuleHandleA(nullptr), name, MAKEINTRESOURCEA(5)) != nullptr;
}

}  // namespace platform
}  // namespace vek
