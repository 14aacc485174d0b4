// Terminal questions on POSIX: whether a standard stream is a terminal, and
// reading one answer line, with the echo off for passwords.
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

namespace vek {
namespace platform {

bool isTerminal(int stream) { return stream >= 0 && stream <= 2 && isatty(stream) == 1; }

bool readTerminalLine(char* output, size_t capacity, bool hideInput) {
  if (output == nullptr || capacity == 0) return false;
  output[0] = 0;

  termios saved;
  bool restoreEcho = false;
  if (hideInput && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restoreEcho = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }

  int size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  bool read = fgets(output, size, stdin) != nullptr;

  if (restoreEcho) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Enter was not echoed either.
    fputc('\n', stderr);
  }
  if (!read) {
    output[0] = 0;
    return false;
  }

  size_t length = strlen(output);
  bool sawLineEnd = length > 0 && output[length - 1] == '\n';
  while (length > 0 && (output[length - 1] == '\n' || output[length - 1] == '\r')) output[--length] = 0;
  if (!sawLineEnd) {
    int c;
    do c = fgetc(stdin);
    while (c != '\n' && c != EOF);
  }
  return true;
}

}  // namespace platform
}  // namespace vek
