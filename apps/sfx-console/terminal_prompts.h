// The console module's UiPrompts: message lines and progress on standard
// error, questions on the terminal. Without a terminal to ask, every question
// gets the safe answer (keep the existing file, no password, no next volume,
// no retry), as in a silent run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "startup/ui_prompts.h"

namespace vek {

class TerminalPrompts final : public UiPrompts {
 public:
  TerminalPrompts();

  bool askPassword(int kind, const char* name, char* buffer, size_t capacity) override;
  bool askNextVolume(char* volumeName) override;
  char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askRename(char* fileName) override;
  void showMessage(const char* text, bool isError) override;
  void setProgress(uint64_t total, uint64_t position) override;
  void pumpOneMessage() override;
  bool askWriteRetry(const char* text) override;
  void finishAfterFatal() override;

 private:
  // Asks one question; false at the end of input.
  bool ask(const char* question, char* answer, size_t capacity, bool hideInput);
  // The progress figure shares the terminal line with the next message.
  void endProgressLine();

  bool canAsk_;       // standard input and standard error are both a terminal
  bool colourLines_;  // standard error is a terminal: error lines in bold red
  int shownPercent_;  // -1 while no progress figure is on the line
};

}  // namespace vek
