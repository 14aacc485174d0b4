// Process and environment on Win32: the command line and module path as the
// system keeps them, environment variables, the exit and the tick counter.
#include <windows.h>

#include <stdio.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

const char* commandLine() { return GetCommandLineA(); }

// The system keeps the command line itself.
void setArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

bool moduleFilePath(char* output, size_t capacity) {
  if (capacity == 0) return false;
  DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  DWORD length = GetModuleFileNameA(nullptr, output, size);
  // A cut path comes back with the full buffer length (and, on old systems,
  // without its terminator).
  if (length == 0 || length >= size) {
    output[0] = '\0';
    return false;
  }
  return true;
}

bool getEnvironment(const char* name, char* output, size_t capacity) {
  if (capacity == 0) return false;
  DWORD size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetEnvironmentVariableA(name, output, size);
  if (length == 0) {
    output[0] = '\0';
    // Zero is also the length of a variable set to the empty text.
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  }
  if (length >= size) {
    output[0] = '\0';
    return false;
  }
  return true;
}

bool setEnvironment(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }

void exitProcess(uint32_t code) {
  // Every open stream, standard output and error among them; naming those
  // two would bring the runtime's stream table into the module for nothing.
  fflush(nullptr);
  ExitProcess(code);
}

uint32_t tickCount() { return GetTickCount(); }

}  // namespace platform
}  // namespace vek
