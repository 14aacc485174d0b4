// Terminal questions on Win32: whether a standard handle is a console, and
// reading one answer line, with the echo off for passwords.
#include <windows.h>

#include "platform/platform.h"

namespace vek {
namespace platform {
namespace {

HANDLE standardHandle(int stream) {
  static const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stream < 0 || stream > 2) return nullptr;
  return GetStdHandle(ids[stream]);
}

}  // namespace

bool isTerminal(int stream) {
  HANDLE handle = standardHandle(stream);
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool readTerminalLine(char* output, size_t capacity, bool hideInput) {
  if (output == nullptr || capacity == 0) return false;
  output[0] = 0;
  HANDLE input = standardHandle(0);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;

  DWORD savedMode = 0;
  bool restoreMode = false;
  if (hideInput && GetConsoleMode(input, &savedMode) != 0) {
    restoreMode = SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }

  size_t length = 0;
  bool readAny = false;
  for (;;) {
    char c;
    DWORD done = 0;
    if (!ReadFile(input, &c, 1, &done, nullptr) || done == 0) break;
    readAny = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (length + 1 < capacity) output[length++] = c;
  }
  output[length] = 0;

  if (restoreMode) {
    SetConsoleMode(input, savedMode);
    // The user's Enter was not echoed either.
    HANDLE error = standardHandle(2);
    DWORD written;
    if (error != nullptr && error != INVALID_HANDLE_VALUE) WriteFile(error, "\r\n", 2, &written, nullptr);
  }
  return readAny;
}

}  // namespace platform
}  // namespace vek
