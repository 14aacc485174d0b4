// The decisions behind the question "replace an existing file?": the "all"
// answers that make later questions answer themselves, the result letters
// the engine expects, the rename loop, and the new name's length rule. The
// dialogs that ask (windows, a test fake) implement ReplaceDialogs and
// decide nothing themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// What the replace dialog ended with; the values are the dialog's results.
enum ReplaceDialogResult : int {
  replaceDialogNotShown = 0,  // the dialog could not be opened
  replaceDialogYes = 1,
  replaceDialogNo = 2,
  replaceDialogYesToAll = 3,
  replaceDialogRename = 4,
  replaceDialogCancel = 5,
  replaceDialogNoToAll = 6,
};

// A new name entered for a file holds at most this many bytes.
constexpr size_t newNameMaximum = 79;

class ReplaceDialogs {
 public:
  virtual ~ReplaceDialogs() = default;
  // Shows the existing file and the archived one (its size and packed
  // MS-DOS time) and returns the button pressed.
  virtual ReplaceDialogResult showReplaceDialog(const char* fileName, uint64_t newSize, uint32_t newDosTime) = 0;
  // The rename dialog: true with a new name in fileName (a 1024-byte buffer).
  virtual bool showRenameDialog(char* fileName) = 0;
};

// askReplace for a front end with dialogs: answers by itself while
// runState.overwriteAll or runState.skipExisting is set, otherwise asks and
// returns 'Y', 'N', 'R' (fileName holds the new name) or 'C'. "Yes" clears
// the existing file's attributes, so a read-only file no longer stands in the
// way; "Cancel" sets runState.cancelState. A cancelled rename asks again. A
// dialog that cannot be shown keeps the existing file.
char answerReplace(ReplaceDialogs& dialogs, char* fileName, uint64_t newSize, uint32_t newDosTime);

// Takes the text entered as a new name into fileName (a 1024-byte buffer):
// false, with fileName unchanged, for an empty text, which names nothing;
// otherwise the text cut to newNameMaximum bytes, never inside a double-byte
// character.
bool acceptNewName(const char* entered, char* fileName);

}  // namespace vek
