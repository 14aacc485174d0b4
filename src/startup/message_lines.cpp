// Message lines: the plain and error lines of the information window, and
// reportError, the one path every engine error message takes. Every line is
// formatted here, so this is where its names get the system's separator.
#include <stdarg.h>

#include "common/text.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vek {
namespace {

constexpr size_t lineCapacity = 1024;     // a line: 1023 characters and the terminator
constexpr size_t messageCapacity = 4096;  // reportError's first formatting pass

void writeFormattedLine(bool isError, const char* format, va_list arguments) {
  char line[lineCapacity];
  formatTextV(line, sizeof(line), format, arguments);
  // The names in a line keep the archive's '\' up to here; the user reads
  // them with the system's separator, as the files on disk have them.
  platform::useSystemSeparators(line);
  showMessage(line, isError);
}

}  // namespace

void writeLine(const char* format, ...) {
  if (format == nullptr || *format == 0) return;
  va_list arguments;
  va_start(arguments, format);
  writeFormattedLine(false, format, arguments);
  va_end(arguments);
}

void writeErrorLine(const char* format, ...) {
  // A null format lets a caller count an error whose text it has shown in
  // another way; an empty one is a message id without a text.
  if (format == nullptr) {
    runState.errorCount++;
    return;
  }
  if (*format == 0) return;
  va_list arguments;
  va_start(arguments, format);
  writeFormattedLine(true, format, arguments);
  va_end(arguments);
  runState.errorCount++;
}

void reportError(const char* archiveName, const char* format, ...) {
  (void)archiveName;
  // The errors a cancel causes downstream would only bury the user's own stop.
  if (runState.cancelState != cancelNone) return;
  if (format == nullptr || *format == 0) return;

  // The front end may make system calls while it shows the line; the caller
  // still expects the error value of the call that failed.
  uint32_t savedError = platform::lastError();
  char message[messageCapacity];
  va_list arguments;
  va_start(arguments, format);
  formatTextV(message, sizeof(message), format, arguments);
  va_end(arguments);
  writeErrorLine("%s", message);
  if (savedError != 0) platform::setLastError(savedError);
}

}  // namespace vek
