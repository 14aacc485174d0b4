// The named reporters of the file layer and the allocator, and the
// Retry/Cancel question for a failed write.
#include "common/text.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/ui_prompts.h"

namespace vek {

void reportOutOfMemory() {
  // Written even while a cancel is pending: it explains why the run ends.
  writeErrorLine(loadText(msgNotEnoughMemory));
  fatalExit(codeMemory);
}

void reportOpenError(const char* fileName) { reportError(nullptr, loadText(msgCannotOpen), fileName); }

void reportCreateError(const char* fileName) { reportError(nullptr, loadText(msgCannotCreate), fileName); }

void stopOnReadError(const char* fileName) {
  reportError(nullptr, loadText(msgReadError), fileName);
  fatalExit(codeFatal);
}

void stopOnWriteError(const char* fileName) {
  reportError(nullptr, loadText(msgWriteError), fileName);
  fatalExit(codeWrite);
}

void stopOnCloseError(const char* fileName) {
  (void)fileName;
  reportError(nullptr, loadText(msgCloseError));
  fatalExit(codeFatal);
}

// The seek message id has no text, so this stop writes no line.
void stopOnSeekError() { fatalExit(codeFatal); }

bool askWriteRetry(const char* fileName) {
  char text[1024];
  formatText(text, sizeof(text), loadText(msgWriteError), fileName);
  uint32_t savedError = platform::lastError();
  UiPrompts* prompts = installedUiPrompts();
  bool retry = prompts != nullptr && prompts->askWriteRetry(text);
  platform::setLastError(savedError);
  return retry;
}

}  // namespace vek
