// The Windows module's questions to the user: password, next volume,
// replacing an existing file and a new name for it. Each opens its dialog
// owned by the start dialog; the rules around the answers (stored
// password, "all" answers, cancel) are the shell's.
#include "common/text.h"
#include "prompt_dialogs.h"
#include "shell/replace_question.h"
#include "startup/run_state.h"
#include "win32_prompts.h"

namespace vek {
namespace {

HWND ownerWindow() { return static_cast<HWND>(runState.dialogWindow); }

class Win32ReplaceDialogs final : public ReplaceDialogs {
 public:
  ReplaceDialogResult showReplaceDialog(const char* fileName, uint64_t newSize, uint32_t newDosTime) override {
    return runReplaceDialog(ownerWindow(), fileName, newSize, newDosTime);
  }
  bool showRenameDialog(char* fileName) override { return runRenameDialog(ownerWindow(), fileName); }
};

}  // namespace

bool Win32Prompts::askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  (void)kind;
  if (capacity == 0) return false;
  buffer[0] = 0;
  DialogAnswer answer = runPasswordDialog(ownerWindow(), name, buffer, capacity);
  if (answer == DialogAnswer::cancelled) {
    runState.cancelState = cancelRequested;
    return false;
  }
  // "OK" on an empty field is no password, but no cancel either: the next
  // encrypted file asks again.
  return answer == DialogAnswer::accepted && buffer[0] != 0;
}

bool Win32Prompts::askNextVolume(char* volumeName) {
  return runNextVolumeDialog(ownerWindow(), volumeName) == DialogAnswer::accepted;
}

char Win32Prompts::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  Win32ReplaceDialogs dialogs;
  return answerReplace(dialogs, fileName, newSize, newDosTime);
}

bool Win32Prompts::askRename(char* fileName) { return runRenameDialog(ownerWindow(), fileName); }

}  // namespace vek
