// The start dialog of the Linux module, played on a terminal.
//
// The window keeps what a dialog would show (caption, text, destination,
// the button's text) and writes it out the first time the user has to see
// something: before the license, before the first question, or with the
// first line of the information window. Questions are read through the
// terminal's prompts; Enter takes the offered answer, the end of input and
// Ctrl+C are Cancel. Lines and the progress bar go through the terminal's
// UiPrompts, which put error lines on standard error.
//
// With nobody at a terminal the window never waits: handleNextEvent reports
// that no event can come, and a yes/no box gets no answer.
#pragma once

#include <stddef.h>

#include "common/text.h"
#include "display/license_flow.h"
#include "shell/start_window.h"

namespace vek {

class StartFlow;
class TerminalPrompts;

// The license dialog: its text, then Accept or Decline on the terminal.
class ConsoleLicense final : public LicenseDialog, public ScriptWindow {
 public:
  explicit ConsoleLicense(bool interactive) : interactive_(interactive) {}

  // ---- LicenseDialog
  void runLicensePhase() override;
  void showLicenseText(const char* text) override;
  void endDialog(int result) override { (void)result; }
  int waitForCommand() override;

  // ---- ScriptWindow (the "License" command's caption)
  void setCaption(const char* text) override { copyText(caption_, text, sizeof caption_); }
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) override;

 private:
  bool interactive_;
  char caption_[256] = "";
};

class ConsoleWindow final : public StartWindow {
 public:
  // interactive: standard input is a terminal, so the user can be asked.
  ConsoleWindow(TerminalPrompts* prompts, bool interactive);
  ~ConsoleWindow() override { clearText(); }
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  void attachFlow(StartFlow* flow) { flow_ = flow; }
  bool ended() const { return ended_; }

  // ---- ScriptWindow
  void setCaption(const char* text) override;
  void setDestination(const char* path) override;
  void addDestinationChoice(const char* path) override;
  BoxAnswer showMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) override;
  void endDialog(int result) override;

  // ---- StartWindow
  void* nativeHandle() override { return this; }
  void getDestination(char* output, size_t capacity) override;
  void enableDestination(bool enabled) override { destinationEnabled_ = enabled; }
  void enableBrowse(bool) override {}
  void enableInstall(bool) override {}
  void setInstallText(const char* text) override { copyText(installText_, text, sizeof installText_); }
  void showText(const char* text) override;
  void clearText() override;
  void focusText() override {}
  void startLog() override;
  void appendLine(const char* text, bool isError) override;
  void setProgress(int percent) override;
  void postInstall() override { installPosted_ = true; }
  void show() override;
  bool handleNextEvent() override;
  bool browseForFolder(const char* title, char* output, size_t capacity) override;
  int openLicenseDialog() override;

 private:
  // Shown in every mode but the fully silent one, or once show() was called.
  bool visible() const;
  // Writes the caption and the waiting text, once.
  void present();
  // Asks for the destination; false when the user cancelled.
  bool askDestination();
  // "Install", another folder, or "Cancel"; handles the answer.
  void askInstall();

  TerminalPrompts* prompts_;
  StartFlow* flow_ = nullptr;
  bool interactive_;
  bool shown_ = false;
  bool presented_ = false;
  bool ended_ = false;
  bool installPosted_ = false;
  bool destinationEnabled_ = true;
  char caption_[256];
  char installText_[64];
  char destination_[nameCapacity];
  // The destination box's drop-down list: the default and the remembered path.
  static constexpr int choiceCapacity = 4;
  char choices_[choiceCapacity][nameCapacity];
  int choiceCount_ = 0;
  // The start text waiting to be shown, as plain text (owned; null when none).
  char* pendingText_ = nullptr;
};

}  // namespace vek
