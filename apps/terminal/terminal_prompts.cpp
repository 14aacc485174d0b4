// The terminal's UiPrompts: message lines, the progress bar and the
// questions of the engine, asked on the terminal or answered without one.
#include "terminal_prompts.h"

#include <stdio.h>
#include <string.h>

#include "common/text.h"
#include "extract/file_system.h"
#include "extract/file_times.h"
#include "platform/platform.h"
#include "progress_bar.h"
#include "replace_answer.h"
#include "shell/start_flow.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "terminal_input.h"

namespace vek {
namespace {

// A new name typed at the replace question holds at most this many characters.
constexpr size_t renameMaximum = 79;
constexpr int progressBarWidth = 30;
constexpr size_t questionCapacity = 3 * nameCapacity;

void requestCancel() {
  if (runState.cancelState == cancelNone) runState.cancelState = cancelRequested;
}

// "2024-03-05 14:07:09", or "unknown" for an unset time.
void formatTime(char* output, size_t capacity, const TimeRecord& time) {
  if (time.year == 0) {
    copyText(output, "unknown", capacity);
    return;
  }
  formatText(output, capacity, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
             time.minute, time.second);
}

// The existing file's size and time for the replace question.
void describeExisting(const char* fileName, char* output, size_t capacity) {
  FoundFile found;
  if (!queryFile(fileName, nullptr, &found)) {
    copyText(output, "size and time unknown", capacity);
    return;
  }
  TimeRecord time;
  timeFromFileTime(&time, found.modified);
  char shownTime[32];
  formatTime(shownTime, sizeof shownTime, time);
  formatText(output, capacity, "%llu bytes, modified %s", static_cast<unsigned long long>(found.size), shownTime);
}

}  // namespace

TerminalPrompts::TerminalPrompts()
    : interactive_(inputIsTerminal()),
      errorTerminal_(errorIsTerminal()),
      showProgress_(interactive_ && errorTerminal_),
      plainLines_(true),
      shownPercent_(-1) {}

bool TerminalPrompts::ask(const char* question, char* answer, size_t capacity, bool hideInput) {
  clearProgress();
  // The questions show the engine's names, as the lines do.
  char shown[questionCapacity];
  copyText(shown, question, sizeof shown);
  platform::useSystemSeparators(shown);
  return askOnTerminal(shown, answer, capacity, hideInput);
}

bool TerminalPrompts::askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  (void)kind;
  if (capacity == 0) return false;
  buffer[0] = 0;
  if (!interactive_) {
    writeLine("There is no terminal to ask for the password of %s", name);
    requestCancel();
    return false;
  }
  char question[questionCapacity];
  formatText(question, sizeof question, "Password for %s: ", name);
  if (!ask(question, buffer, capacity, true)) {
    // The end of input or Ctrl+C: the terminal's Cancel.
    requestCancel();
    return false;
  }
  return buffer[0] != 0;
}

bool TerminalPrompts::askNextVolume(char* volumeName) {
  if (!interactive_) return false;
  char question[questionCapacity];
  formatText(question, sizeof question,
             "%s: %s\nPress Enter to look for it again, type another path, or end the input (Ctrl+D) to give up: ",
             loadText(msgNextVolume), volumeName);
  char answer[nameCapacity];
  if (!ask(question, answer, sizeof answer, false)) return false;
  if (answer[0] != 0) copyText(volumeName, answer, nameCapacity);
  return true;
}

char TerminalPrompts::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  return answerReplace(*this, fileName, newSize, newDosTime);
}

ReplaceDialogResult TerminalPrompts::showReplaceDialog(const char* fileName, uint64_t newSize, uint32_t newDosTime) {
  // Ctrl+C during an earlier question, or a cancelled rename.
  if (runState.cancelState != cancelNone) return replaceDialogCancel;
  if (!interactive_) {
    // A line of the run like the engine's own: the start flow logs it too,
    // and its name shows as the engine's lines show names.
    writeLine("Kept the existing %s: there is no terminal to ask whether to replace it", fileName);
    return replaceDialogNotShown;
  }

  char existing[128];
  describeExisting(fileName, existing, sizeof existing);
  TimeRecord newTime;
  timeFromDos(&newTime, newDosTime);
  char shownTime[32];
  formatTime(shownTime, sizeof shownTime, newTime);
  char question[questionCapacity];
  formatText(question, sizeof question,
             "%s already exists.\n"
             "  existing: %s\n"
             "  new:      %llu bytes, modified %s\n"
             "Replace it? [y]es, [n]o, [a]ll, ne[v]er, [r]ename, [c]ancel: ",
             fileName, existing, static_cast<unsigned long long>(newSize), shownTime);
  const char* nextQuestion = question;
  for (;;) {
    char reply[64];
    // The end of input or Ctrl+C: the terminal's Cancel.
    if (!ask(nextQuestion, reply, sizeof reply, false)) return replaceDialogCancel;
    switch (parseReplaceAnswer(reply)) {
      case ReplaceChoice::replace:
        return replaceDialogYes;
      case ReplaceChoice::keep:
        return replaceDialogNo;
      case ReplaceChoice::replaceAll:
        return replaceDialogYesToAll;
      case ReplaceChoice::keepAll:
        return replaceDialogNoToAll;
      case ReplaceChoice::rename:
        return replaceDialogRename;
      case ReplaceChoice::cancel:
        return replaceDialogCancel;
      case ReplaceChoice::invalid:
        break;
    }
    nextQuestion = "Please answer y (replace), n (keep), a (replace all), v (keep all), r (rename) or c (cancel): ";
  }
}

bool TerminalPrompts::askRename(char* fileName) {
  if (!interactive_) return false;
  char question[questionCapacity];
  formatText(question, sizeof question, "New name for %s: ", fileName);
  // Read generously, so that a name that is too long is refused, not cut.
  char answer[nameCapacity];
  if (!ask(question, answer, sizeof answer, false)) {
    requestCancel();
    return false;
  }
  if (answer[0] == 0) return false;
  if (strlen(answer) > renameMaximum) {
    char line[128];
    formatText(line, sizeof line, "A new name holds at most %d characters.\n", static_cast<int>(renameMaximum));
    writeToTerminal(line);
    return false;
  }
  copyText(fileName, answer, nameCapacity);
  return true;
}

void TerminalPrompts::showMessage(const char* text, bool isError) {
  clearProgress();
  if (isError) {
    fflush(stdout);
    fputs(errorTerminal_ ? "\033[1;31merror:\033[0m " : "ERROR: ", stderr);
    fputs(text, stderr);
    fputc('\n', stderr);
    fflush(stderr);
  } else if (plainLines_) {
    // No flush per line: a terminal shows each line as it ends anyway, and
    // a file or pipe would otherwise cost one write per extracted file.
    // Error lines, questions, started programs and the end of the process
    // flush what is pending first, so the order holds.
    fputs(text, stdout);
    fputc('\n', stdout);
  }
}

void TerminalPrompts::setProgress(uint64_t total, uint64_t position) {
  if (!showProgress_) return;
  int percent = progressPercent(total, position);
  if (percent == shownPercent_) return;
  char bar[progressBarWidth + 16];
  formatProgressBar(bar, sizeof bar, percent, progressBarWidth);
  fputc('\r', stderr);
  fputs(bar, stderr);
  fflush(stderr);
  shownPercent_ = percent;
}

// A terminal has no window messages to dispatch.
void TerminalPrompts::pumpOneMessage() {}

bool TerminalPrompts::askWriteRetry(const char* text) {
  if (!interactive_) return false;
  char question[questionCapacity];
  formatText(question, sizeof question, "%s\n[r]etry or [c]ancel: ", text);
  for (;;) {
    char answer[16];
    if (!ask(question, answer, sizeof answer, false)) return false;
    char letter = answer[0];
    if (letter == 'r' || letter == 'R') return true;
    if (letter == 'c' || letter == 'C') return false;
  }
}

// Every line is on the terminal already; there is no window to keep open.
void TerminalPrompts::finishAfterFatal() { clearProgress(); }

void TerminalPrompts::clearProgress() {
  if (shownPercent_ < 0) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shownPercent_ = -1;
}

}  // namespace vek
