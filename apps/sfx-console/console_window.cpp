// The terminal's start and license dialogs: what they write, what they ask,
// and how an answer becomes "Install", "Cancel" or "Close" for the flow.
#include "console_window.h"

#include <stdio.h>
#include <string.h>

#include "display/html_text.h"
#include "platform/platform.h"
#include "shell/script.h"
#include "shell/shell_state.h"
#include "shell/start_flow.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace vek {
namespace {

const char defaultCaption[] = "Vekpack self-extracting archive";
constexpr size_t answerCapacity = nameCapacity;

// The first letter of an answer, lower case; 0 for an empty answer.
char answerLetter(const char* answer) {
  while (*answer == ' ' || *answer == '\t') answer++;
  char c = *answer;
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A text for the terminal: HTML turned into plain text, carriage returns
// dropped. Owned by the caller (platform::release); null without memory.
char* terminalText(const char* text) {
  char* plain = nullptr;
  if (looksLikeHtml(text)) {
    plain = htmlToPlain(text);
  } else {
    size_t length = strlen(text);
    plain = static_cast<char*>(platform::allocate(length + 1));
    if (plain != nullptr) memcpy(plain, text, length + 1);
  }
  if (plain == nullptr) return nullptr;
  // Blanks that HTML left at the start of a line only indent it by accident.
  char* to = plain;
  bool lineStart = true;
  for (const char* from = plain; *from != 0; from++) {
    if (*from == '\r' || (lineStart && *from == ' ')) continue;
    *to++ = *from;
    lineStart = *from == '\n';
  }
  *to = 0;
  return plain;
}

// Writes a text with exactly one line end after it.
void writeBlock(const char* text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' ')) length--;
  fwrite(text, 1, length, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void writeTextBlock(const char* text) {
  char* plain = terminalText(text);
  if (plain == nullptr) return;
  writeBlock(plain);
  platform::release(plain);
}

// A box on the terminal: "Caption: text". Warnings and errors go to
// standard error with the error lines.
void writeBox(const char* text, const char* caption, BoxIcon icon) {
  FILE* stream = icon == boxIconExclamation ? stderr : stdout;
  fflush(stdout);
  if (caption != nullptr && caption[0] != 0) fprintf(stream, "%s: ", caption);
  char* plain = terminalText(text);
  fputs(plain != nullptr ? plain : text, stream);
  fputc('\n', stream);
  fflush(stream);
  platform::release(plain);
}

// A yes/no box: y or n, asked again for anything else. The end of input
// and Ctrl+C close the box without an answer.
BoxAnswer askYesNo(bool interactive, const char* text, const char* caption) {
  writeBox(text, caption, boxIconQuestion);
  if (!interactive) return boxNoAnswer;
  for (;;) {
    char answer[answerCapacity];
    if (!askOnTerminal("[y]es or [n]o: ", answer, sizeof answer, false)) return boxNoAnswer;
    char letter = answerLetter(answer);
    if (letter == 'y') return boxAnswerYes;
    if (letter == 'n') return boxAnswerNo;
  }
}

}  // namespace

// ---- The license

void ConsoleLicense::runLicensePhase() { runScript(this, runState.scriptText, PhaseLicense); }

void ConsoleLicense::showLicenseText(const char* text) {
  fputc('\n', stdout);
  if (caption_[0] != 0) writeBlock(caption_);
  writeBlock("----------------------------------------------------------------");
  writeTextBlock(text);
  writeBlock("----------------------------------------------------------------");
}

int ConsoleLicense::waitForCommand() {
  // Nobody to accept it: declined.
  if (!interactive_) return licenseCommandDecline;
  char answer[answerCapacity];
  const char* question = "Do you accept the license? [a]ccept or [d]ecline: ";
  for (;;) {
    if (!askOnTerminal(question, answer, sizeof answer, false)) return licenseCommandDecline;
    char letter = answerLetter(answer);
    if (letter == 'a' || letter == 'y') return licenseCommandAccept;
    if (letter == 'd' || letter == 'n') return licenseCommandDecline;
    question = "Please answer a (accept) or d (decline): ";
  }
}

BoxAnswer ConsoleLicense::showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  if (buttons == boxYesNo) return askYesNo(interactive_, text, caption);
  writeBox(text, caption, icon);
  return boxAnswerOk;
}

// ---- The start dialog

ConsoleWindow::ConsoleWindow(TerminalPrompts* prompts, bool interactive)
    : prompts_(prompts), interactive_(interactive) {
  copyText(caption_, defaultCaption, sizeof caption_);
  copyText(installText_, "Install", sizeof installText_);
  destination_[0] = 0;
}

bool ConsoleWindow::visible() const { return shown_ || runState.silentMode != silentFull; }

void ConsoleWindow::present() {
  if (presented_) return;
  presented_ = true;
  fputc('\n', stdout);
  writeBlock(caption_);
  size_t underline = strlen(caption_);
  char rule[sizeof caption_];
  if (underline >= sizeof rule) underline = sizeof rule - 1;
  memset(rule, '=', underline);
  rule[underline] = 0;
  writeBlock(rule);
  if (pendingText_ != nullptr) {
    writeBlock(pendingText_);
    fputc('\n', stdout);
    fflush(stdout);
  }
  clearText();
}

void ConsoleWindow::setCaption(const char* text) { copyText(caption_, text, sizeof caption_); }

void ConsoleWindow::setDestination(const char* path) { copyText(destination_, path, sizeof destination_); }

void ConsoleWindow::addDestinationChoice(const char* path) {
  if (choiceCount_ < choiceCapacity) copyText(choices_[choiceCount_++], path, nameCapacity);
}

void ConsoleWindow::getDestination(char* output, size_t capacity) { copyText(output, destination_, capacity); }

BoxAnswer ConsoleWindow::showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  prompts_->finishRun();
  if (buttons == boxYesNo) {
    present();
    return askYesNo(interactive_, text, caption);
  }
  // A box in the fully silent mode is what makes the window appear.
  show();
  writeBox(text, caption, icon);
  return boxAnswerOk;
}

void ConsoleWindow::endDialog(int result) {
  (void)result;
  ended_ = true;
}

void ConsoleWindow::clearText() {
  platform::release(pendingText_);
  pendingText_ = nullptr;
}

void ConsoleWindow::showText(const char* text) {
  clearText();
  pendingText_ = terminalText(text);
}

// The information window replaces the text, which need not be shown any more.
void ConsoleWindow::startLog() {
  if (!presented_) clearText();
}

void ConsoleWindow::appendLine(const char* text, bool isError) {
  if (visible()) present();
  prompts_->showPlainLines(visible());
  prompts_->showMessage(text, isError);
}

void ConsoleWindow::setProgress(int percent) {
  if (!visible()) return;
  // The bar draws the percentage of a total of 100.
  prompts_->setProgress(100, static_cast<uint64_t>(percent));
}

void ConsoleWindow::show() {
  shown_ = true;
  present();
}

bool ConsoleWindow::browseForFolder(const char* title, char* output, size_t capacity) {
  // The destination question takes a typed folder instead.
  (void)title;
  (void)output;
  (void)capacity;
  return false;
}

int ConsoleWindow::openLicenseDialog() {
  present();
  ConsoleLicense license(interactive_);
  return runLicenseDialog(license);
}

bool ConsoleWindow::askDestination() {
  // The list is worth showing once it offers more than the default.
  for (int i = 0; choiceCount_ > 1 && i < choiceCount_; i++) {
    if (i == 0) writeBlock("Folders offered (type a number to pick one):");
    char line[nameCapacity + 16];
    formatText(line, sizeof line, "  %d  %s", i + 1, choices_[i]);
    writeBlock(line);
  }
  char question[nameCapacity + 128];
  formatText(question, sizeof question, "Destination folder [%s]: ", destination_);
  char answer[answerCapacity];
  if (!askOnTerminal(question, answer, sizeof answer, false)) return false;
  const char* chosen = answer;
  while (*chosen == ' ' || *chosen == '\t') chosen++;
  if (*chosen == 0) return true;
  // A number picks a folder of the list.
  if (chosen[0] >= '1' && chosen[0] <= '9' && chosen[1] == 0 && chosen[0] - '1' < choiceCount_) {
    chosen = choices_[chosen[0] - '1'];
  }
  setDestination(chosen);
  return true;
}

void ConsoleWindow::askInstall() {
  if (destinationEnabled_ && !askDestination()) {
    flow_->cancel();
    return;
  }
  char question[nameCapacity + 160];
  formatText(question, sizeof question, "%s into \"%s\"? [y]es, [n]o (another folder), [c]ancel (Enter: yes): ",
             installText_, destination_);
  for (;;) {
    char answer[answerCapacity];
    if (!askOnTerminal(question, answer, sizeof answer, false)) {
      flow_->cancel();
      return;
    }
    switch (answerLetter(answer)) {
      case 0:
      case 'y':
      case 'i':
        flow_->install();
        return;
      case 'n':
        // Back to the destination question.
        if (destinationEnabled_) return;
        break;
      case 'c':
        flow_->cancel();
        return;
      default:
        break;
    }
  }
}

bool ConsoleWindow::handleNextEvent() {
  if (ended_ || flow_ == nullptr) return false;
  if (installPosted_) {
    installPosted_ = false;
    present();
    flow_->install();
    return true;
  }
  if (!interactive_) return false;
  present();
  if (runState.finishedWithErrors) {
    // The errors stay on show until the user closes the window.
    char question[128];
    formatText(question, sizeof question, "Press Enter to %s: ", loadText(msgClose));
    char answer[answerCapacity];
    if (askOnTerminal(question, answer, sizeof answer, false)) {
      flow_->install();
    } else {
      flow_->cancel();
    }
    return true;
  }
  askInstall();
  return true;
}

}  // namespace vek
