// The terminal's UiPrompts, shared by veksfx and vekpack.
//
// Plain message lines go to standard output, error lines to standard error
// (after a bold red "error:" on a terminal, after "ERROR: " otherwise).
// When standard input is a terminal the user is asked: the replace question
// with both files' sizes and times (replace, keep, rename, replace all,
// keep all, cancel), a new name, a password without echo, the next volume,
// Retry/Cancel after a write error; and a progress bar is redrawn in place
// on standard error while it is a terminal too.
//
// The replace question's answers follow the shell's rules (answerReplace,
// shell/replace_question.h), as the Windows module's dialogs do: the
// overwrite policy of the run (the script's "Overwrite", vekpack's -y and
// -n) answers before anybody is asked, and "all" and "never" set that
// policy for the rest of the run.
//
// When standard input is not a terminal nothing ever waits for an answer:
// a replace question the policy leaves open keeps the existing file and
// says so in a line; password, next-volume and retry questions are refused
// (a refused password is the user's Cancel); there is no progress bar, and
// lines are plain text, one per line.
//
// The questions show the engine's names with this system's separator, as
// the engine's lines do (platform::useSystemSeparators): "pack/a.txt", not
// "pack\a.txt".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shell/replace_question.h"
#include "startup/ui_prompts.h"

namespace vek {

class TerminalPrompts final : public UiPrompts, private ReplaceDialogs {
 public:
  // Looks at standard input and standard error once.
  TerminalPrompts();

  // Off: "Extracting ..." and every other plain line are not shown; error lines always are.
  void showPlainLines(bool show) { plainLines_ = show; }
  // Takes the progress bar off the screen (at the end of a run).
  void finishRun() { clearProgress(); }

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
  // ---- ReplaceDialogs: the replace question on the terminal, for answerReplace
  ReplaceDialogResult showReplaceDialog(const char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool showRenameDialog(char* fileName) override { return askRename(fileName); }

  // Writes the question and reads the answer; false at the end of input or on Ctrl+C.
  bool ask(const char* question, char* answer, size_t capacity, bool hideInput);
  void clearProgress();

  bool interactive_;    // standard input is a terminal: questions are asked
  bool errorTerminal_;  // standard error is a terminal: coloured error marks
  bool showProgress_;   // both: the bar is drawn
  bool plainLines_;
  int shownPercent_;    // -1 while no bar is on the screen
};

}  // namespace vek
