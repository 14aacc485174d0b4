// Routing the engine's prompts, lines and progress in the Linux module.
#include "console_prompts.h"

#include "shell/start_flow.h"
#include "startup/run_state.h"
#include "terminal_prompts.h"

namespace vek {

bool ConsolePrompts::dialogOpen() const { return flow_ != nullptr && runState.dialogWindow != nullptr; }

bool ConsolePrompts::askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  return terminal_->askPassword(kind, name, buffer, capacity);
}

bool ConsolePrompts::askNextVolume(char* volumeName) { return terminal_->askNextVolume(volumeName); }

char ConsolePrompts::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  return terminal_->askReplace(fileName, newSize, newDosTime);
}

bool ConsolePrompts::askRename(char* fileName) { return terminal_->askRename(fileName); }

void ConsolePrompts::showMessage(const char* text, bool isError) {
  // Before and after the dialog (a "Setup" program that cannot start, say)
  // a line goes to the terminal directly.
  if (dialogOpen()) {
    flow_->showMessage(text, isError);
  } else {
    terminal_->showMessage(text, isError);
  }
}

void ConsolePrompts::setProgress(uint64_t total, uint64_t position) {
  if (dialogOpen()) flow_->setProgress(total, position);
}

bool ConsolePrompts::askWriteRetry(const char* text) { return terminal_->askWriteRetry(text); }

void ConsolePrompts::finishAfterFatal() {
  terminal_->finishAfterFatal();
  if (flow_ != nullptr) flow_->finishAfterFatal();
}

}  // namespace vek
