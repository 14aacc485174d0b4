// The Windows module's UiPrompts: message lines, the write-error box, the
// message pump, progress and the fatal stop's last look at the start dialog.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/growable_array.h"
#include "startup/ui_prompts.h"

namespace vek {

class Win32Prompts final : public UiPrompts {
 public:
  // Until the prompt dialogs exist the questions get the safe answers:
  // no password, no next volume, keep the existing file, no new name.
  bool askPassword(int kind, const char* name, char* buffer, size_t capacity) override;
  bool askNextVolume(char* volumeName) override;
  char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askRename(char* fileName) override;

  void showMessage(const char* text, bool isError) override;
  void setProgress(uint64_t total, uint64_t position) override;
  void pumpOneMessage() override;
  bool askWriteRetry(const char* text) override;
  void finishAfterFatal() override;

  // Every message line of the run, each ended by CR LF, error lines marked
  // by a leading '!', so that the information window can be filled from it.
  const GrowableArray<char>& messageLog() const { return log_; }

 private:
  GrowableArray<char> log_;
};

}  // namespace vek
