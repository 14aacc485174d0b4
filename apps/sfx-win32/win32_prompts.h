// The Windows module's UiPrompts. The questions open the prompt dialogs
// (win32_questions.cpp); message lines, progress and the fatal stop's last
// look go to the start flow while the start dialog exists; the message pump
// and the write-error box are here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "startup/ui_prompts.h"

namespace vek {

class StartFlow;

class Win32Prompts final : public UiPrompts {
 public:
  // The flow of the start dialog while it runs; null before and after.
  void attachFlow(StartFlow* flow) { flow_ = flow; }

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
  StartFlow* flow_ = nullptr;
};

}  // namespace vek
