// The replace question's decisions, apart from the dialogs that ask it.
#include "shell/replace_question.h"

#include <string.h>

#include "common/text.h"
#include "extract/charset.h"
#include "extract/file_system.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vek {

char answerReplace(ReplaceDialogs& dialogs, char* fileName, uint64_t newSize, uint32_t newDosTime) {
  for (;;) {
    ReplaceDialogResult result;
    if (runState.overwriteAll) {
      result = replaceDialogYes;
    } else if (runState.skipExisting) {
      result = replaceDialogNo;
    } else {
      result = dialogs.showReplaceDialog(fileName, newSize, newDosTime);
    }

    switch (result) {
      case replaceDialogYesToAll:
        runState.overwriteAll = true;
        [[fallthrough]];
      case replaceDialogYes:
        // The engine creates the file anew: a read-only one must not stop it.
        clearAttributes(fileName, nullptr);
        return replaceYes;
      case replaceDialogNoToAll:
        runState.skipExisting = true;
        return replaceNo;
      case replaceDialogCancel:
        runState.cancelState = cancelRequested;
        return replaceCancel;
      case replaceDialogRename:
        if (dialogs.showRenameDialog(fileName)) return replaceRename;
        // No new name: the same question again.
        break;
      case replaceDialogNo:
      case replaceDialogNotShown:
      default:
        return replaceNo;
    }
  }
}

bool acceptNewName(const char* entered, char* fileName) {
  if (entered == nullptr || entered[0] == 0) return false;
  // Walk whole characters so that the cut never splits a double-byte one.
  const char* end = entered;
  while (*end != 0) {
    const char* next = nextChar(end);
    if (static_cast<size_t>(next - entered) > newNameMaximum) break;
    end = next;
  }
  size_t length = static_cast<size_t>(end - entered);
  if (length >= nameCapacity) length = nameCapacity - 1;
  memmove(fileName, entered, length);
  fileName[length] = 0;
  return true;
}

}  // namespace vek
