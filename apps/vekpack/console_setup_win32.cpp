// The Windows console for vekpack: UTF-8 both ways, terminal sequences on,
// streams without line-end translation. The console's code pages belong to
// the console window, which outlives the program, so they are put back at
// exit.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include "console_setup.h"

namespace vek::vekpack {
namespace {

UINT previousOutputPage = 0;
UINT previousInputPage = 0;

void restoreCodePages() {
  if (previousOutputPage != 0) SetConsoleOutputCP(previousOutputPage);
  if (previousInputPage != 0) SetConsoleCP(previousInputPage);
}

void enableTerminalSequences(DWORD stream) {
  HANDLE handle = GetStdHandle(stream);
  DWORD mode;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace

void prepareConsole() {
  previousOutputPage = GetConsoleOutputCP();
  previousInputPage = GetConsoleCP();
  if (previousOutputPage != 0 || previousInputPage != 0) {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    atexit(restoreCodePages);
  }
  enableTerminalSequences(STD_OUTPUT_HANDLE);
  enableTerminalSequences(STD_ERROR_HANDLE);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vek::vekpack
