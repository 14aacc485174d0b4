// The start dialog's logic: what happens when it opens, on "Install",
// "Browse..." and "Cancel", after a fatal stop, and how message lines and
// progress reach it. The dialog itself (Win32, terminal, or a test fake) is
// a StartWindow; its handlers call the operations below and do nothing else.
//
// The order of a run: initialise reads the comment and runs PhaseInit,
// PhaseDialog, the license and PhaseTempFolder; install enters the
// destination, runs PhasePresetup and PhaseBeforeExtract, extracts, runs
// PhaseAfterExtract and either ends the dialog (no errors) or keeps it open
// with "Close" and a summary. PhaseSetup runs after the dialog (run_main.h).
//
// Silent modes: 0 waits for "Install"; 1 installs inside initialise, before
// the window was ever shown; 2 to 9 post "Install" so it arrives once the
// window is up (2 also disables the destination box). A license is shown in
// every mode but 1.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

class StartWindow;

// The progress bar's figure: 0 for a zero total, 100 past the total, else
// the whole percentage; positions above 1,000,000 are first scaled down by
// 256 (with the total) so the product cannot overflow.
int progressPercent(uint64_t total, uint64_t position);

// The default start text: a blank before each of texts 150 to 155.
void buildDefaultText(char* output, size_t capacity);

class StartFlow {
 public:
  explicit StartFlow(StartWindow* window) : window_(window) {}
  StartFlow(const StartFlow&) = delete;
  StartFlow& operator=(const StartFlow&) = delete;

  // The dialog has been created (and translated). Publishes it as
  // runState.dialogWindow and runs the initialisation.
  void initialise();
  // The "Install" button, also pressed by the silent start; "Close" once
  // errors have been shown.
  void install();
  // The "Browse..." button.
  void browse();
  // The "Cancel" button, or closing the window.
  void cancel();

  // The fatal stop's last look (UiPrompts::finishAfterFatal forwards here):
  // "Close", the window shown, and the user's events handled until the
  // dialog has finished. Without anything to read it closes by itself.
  void finishAfterFatal();

  // UiPrompts::showMessage forwards here: the first line of the run turns
  // the text area into the information window. Without a dialog a line goes
  // nowhere.
  void showMessage(const char* text, bool isError);
  // UiPrompts::setProgress forwards here: the bar moves, then one pending
  // event is handled (pumpOneMessage of the installed front end).
  void setProgress(uint64_t total, uint64_t position);

  StartWindow* window() const { return window_; }

 private:
  void showSummary();

  StartWindow* window_;
};

}  // namespace vek
