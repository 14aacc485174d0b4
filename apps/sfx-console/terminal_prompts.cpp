// The console module's UiPrompts on standard error and the terminal.
#include "terminal_prompts.h"

#include <stdio.h>

#include "common/text.h"
#include "platform/platform.h"
#include "startup/run_state.h"

namespace vek {
namespace {

// Asks the engine's questions on the terminal and writes its message lines and progress figure to
// standard error. Every question goes through ask, which first ends any progress figure so the
// prompt starts on a fresh line. End of input at the password or replace question also records a
// cancel request in runState. The figure is drawn only when standard error is a terminal,
// rewriting one line with a carriage return until a message or question ends it.
constexpr int standardInput = 0;
constexpr int standardError = 2;

// The new name typed at the replace prompt is kept short, as in the dialog.
constexpr size_t renameCapacity = 80;

// Only the very first character counts; leading blanks are not skipped.
char firstLetterUpper(const char* answer) {
  char c = answer[0];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An existing cancel state is left as it is, so a later request never overwrites one already past
// cancelNone.
void requestCancel() {
  if (runState.cancelState == cancelNone) runState.cancelState = cancelRequested;
}

}  // namespace

// Asking needs both streams to be terminals, because questions are written to standard error and
// answers read from standard input.
TerminalPrompts::TerminalPrompts()
    : canAsk_(platform::isTerminal(standardInput) && platform::isTerminal(standardError)),
      colourLines_(platform::isTerminal(standardError)),
      shownPercent_(-1) {}

bool TerminalPrompts::ask(const char* question, char* answer, size_t capacity, bool hideInput) {
  endProgressLine();
  fputs(question, stderr);
  fflush(stderr);
  return platform::readTerminalLine(answer, capacity, hideInput);
}

bool TerminalPrompts::askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  (void)kind;
  buffer[0] = 0;
  if (!canAsk_) return false;
  char question[1200];
  formatText(question, sizeof(question), "Password for %s: ", name);
  if (!ask(question, buffer, capacity, true)) {
    // The end of input is the terminal's Cancel.
    buffer[0] = 0;
    requestCancel();
    return false;
  }
  // An empty typed password means no password, but unlike the end of input it is not a cancel.
  return buffer[0] != 0;
}

bool TerminalPrompts::askNextVolume(char* volumeName) {
  if (!canAsk_) return false;
  char question[1200];
  formatText(question, sizeof(question), "Next volume %s\nEnter to retry, or another name: ", volumeName);
  char answer[nameCapacity];
  if (!ask(question, answer, sizeof(answer), false)) return false;
  // Enter alone leaves volumeName unchanged, so the same volume is retried.
  if (answer[0] != 0) copyText(volumeName, answer, nameCapacity);
  return true;
}

char TerminalPrompts::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  (void)newSize;
  (void)newDosTime;
  if (!canAsk_) return replaceNo;
  char question[1200];
  formatText(question, sizeof(question), "%s already exists.\n[Y]es replace, [N]o keep, [R]ename, [C]ancel: ",
             fileName);
  for (;;) {
    char answer[16];
    if (!ask(question, answer, sizeof(answer), false)) {
      requestCancel();
      return replaceCancel;
    }
    switch (firstLetterUpper(answer)) {
      case replaceYes:
        return replaceYes;
      case replaceNo:
        return replaceNo;
      case replaceRename:
        // A failed or empty new name goes back to the replace question.
        if (askRename(fileName)) return replaceRename;
        break;
      case replaceCancel:
        requestCancel();
        return replaceCancel;
      default:
        break;
    }
  }
}

bool TerminalPrompts::askRename(char* fileName) {
  if (!canAsk_) return false;
  char answer[renameCapacity];
  // The answer buffer bounds what is typed to 79 characters; the copy into fileName is bounded
  // separately by nameCapacity.
  if (!ask("New name: ", answer, sizeof(answer), false) || answer[0] == 0) return false;
  copyText(fileName, answer, nameCapacity);
  return true;
}

void TerminalPrompts::showMessage(const char* text, bool isError) {
  endProgressLine();
  if (!isError) {
    fprintf(stderr, "%s\n", text);
  } else if (colourLines_) {
    fprintf(stderr, "\033[1;31m%s\033[0m\n", text);
  } else {
    fprintf(stderr, "ERROR: %s\n", text);
  }
}

void TerminalPrompts::setProgress(uint64_t total, uint64_t position) {
  if (!colourLines_) return;
  // Large sizes are scaled down first so that position * 100 cannot overflow.
  if (position > 1000000) {
    position >>= 8;
    total >>= 8;
  }
  // A position past the total shows 100, a zero total shows 0.
  int percent = total == 0 ? 0 : position > total ? 100 : static_cast<int>(position * 100 / total);
  // Redrawn only when the whole percentage changes.
  if (percent == shownPercent_) return;
  fprintf(stderr, "\r%3d%%", percent);
  fflush(stderr);
  shownPercent_ = percent;
}

// A terminal has no window messages to dispatch.
void TerminalPrompts::pumpOneMessage() {}

bool TerminalPrompts::askWriteRetry(const char* text) {
  if (!canAsk_) return false;
  char question[1200];
  formatText(question, sizeof(question), "%s\n[R]etry or [C]ancel: ", text);
  char answer[16];
  return ask(question, answer, sizeof(answer), false) && firstLetterUpper(answer) == 'R';
}

// Every line is already on the terminal; there is no window to hold open.
void TerminalPrompts::finishAfterFatal() { endProgressLine(); }

void TerminalPrompts::endProgressLine() {
  if (shownPercent_ < 0) return;
  fputc('\n', stderr);
  // Resetting to -1 also makes the next setProgress redraw even the same percentage on the new
  // line.
  shownPercent_ = -1;
}

}  // namespace vek
