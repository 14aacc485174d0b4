// The Linux module's UiPrompts: the engine's questions go to the terminal's
// prompts, its lines and progress to the start flow, which hands them to the
// console window (and so to the same terminal prompts for drawing).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "startup/ui_prompts.h"

namespace vek {

class StartFlow;
class TerminalPrompts;

class ConsolePrompts final : public UiPrompts {
 public:
  explicit ConsolePrompts(TerminalPrompts* terminal) : terminal_(terminal) {}

  // The flow while the start dialog exists; null before and after.
  void attachFlow(StartFlow* flow) { flow_ = flow; }

  bool askPassword(int kind, const char* name, char* buffer, size_t capacity) override;
  bool askNextVolume(char* volumeName) override;
  char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askRename(char* fileName) override;
  void showMessage(const char* text, bool isError) override;
  void setProgress(uint64_t total, uint64_t position) override;
  void pumpOneMessage() override {}
  bool askWriteRetry(const char* text) override;
  void finishAfterFatal() override;

 private:
  bool dialogOpen() const;

  TerminalPrompts* terminal_;
  StartFlow* flow_ = nullptr;
};

}  // namespace vek
