// The start dialog's decisions, in the order a run meets them: opening,
// "Install", "Browse...", "Cancel", the fatal stop's last look, and the
// message lines and progress that reach the dialog during the extraction.
#include "shell/start_flow.h"


#include "archive/comments.h"
#include "common/text.h"
#include "display/license_flow.h"
#include "extract/extractor.h"
#include "extract/file_system.h"
#include "platform/platform.h"
#include "shell/destinations.h"
#include "shell/script.h"
#include "shell/shell_state.h"
#include "shell/start_window.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vek {

namespace {

// Above this position the percentage is computed on values shifted right by
// 8 bits, so position * 100 stays far from the 64-bit limit.
constexpr uint64_t progressScaleThreshold = 1000000;

// Creates the destination with every missing parent and makes it the
// current folder. The chain is split at backslashes, so a path written with
// '/' (a POSIX path, or a Windows path typed that way) is handed over with
// backslashes; the platform turns them back where the system wants '/'.
bool enterDestination(const char* destination) {
  // The user's own links on the way to the destination are followed; only
  // relative names are kept from following links, and those are the
  // extraction's names below it.
  char chain[nameCapacity];
  fullPathOf(destination, chain);
  for (char* p = chain; *p != '\0'; p++) {
    if (*p == '/') *p = '\\';
  }
  makeDirectoryChain(chain, nullptr, false);
  return destination[0] != '\0' && platform::setCurrentFolder(destination);
}

}  // namespace

int progressPercent(uint64_t total, uint64_t position) {
  if (position > progressScaleThreshold) {
    position >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (position > total) return 100;
  return static_cast<int>(position * 100 / total);
}

void buildDefaultText(char* output, size_t capacity) {
  if (capacity == 0) return;
  output[0] = '\0';
  for (int id = msgDefaultText1; id <= msgDefaultText6; id++) {
    appendText(output, " ", capacity);
    appendText(output, loadText(id), capacity);
  }
}

void StartFlow::initialise() {
  runState.dialogWindow = window_->nativeHandle();

  char folder[nameCapacity];
  if (!platform::currentFolder(folder, sizeof(folder))) folder[0] = '\0';
  window_->setDestination(folder);

  // A line written from here on (a damaged comment, say) replaces the start
  // text, which is then not built at all.
  runState.logStarted = false;
  char* comment = nullptr;
  int32_t commentLength = 0;
  if (readArchiveComment(runState.moduleFileName, &comment, &commentLength)) {
    runState.scriptText = comment;
    runState.scriptLength = commentLength;
  }
  const bool hasScript = runState.scriptLength > 0;
  if (hasScript) runScript(window_, runState.scriptText, PhaseInit);

  if (!runState.logStarted) {
    char defaultText[6 * 256 + 8];
    buildDefaultText(defaultText, sizeof(defaultText));
    if (runState.silentMode == silentNone) window_->showText(defaultText);
  }

  if (hasScript) {
    runScript(window_, runState.scriptText, PhaseDialog);
    if (runState.displayText != nullptr) {
      if (runState.silentMode == silentNone) window_->showText(runState.displayText);
      releaseDisplayText();
    }
    if (runState.silentMode != silentFull && window_->openLicenseDialog() == licenseDeclined) {
      runState.cancelState = cancelRequested;
      window_->endDialog(1);
      return;
    }
    runScript(window_, runState.scriptText, PhaseTempFolder);
  }

  if (runState.silentMode == silentShown) window_->enableDestination(false);
  if (runState.tempMode) {
    window_->enableBrowse(false);
    window_->enableDestination(false);
  }
  if (runState.silentMode != silentNone && runState.cancelState == cancelNone) {
    if (runState.silentMode == silentFull) {
      install();
    } else {
      window_->postInstall();
    }
  }
  if (runState.fatalStop) window_->setInstallText(loadText(msgClose));
}

void StartFlow::install() {
  char destination[nameCapacity];
  window_->getDestination(destination, sizeof(destination));

  if (runState.finishedWithErrors) {
    // The button reads "Close" now.
    if (runState.fatalStop) runState.cancelState = cancelFinished;
    window_->endDialog(1);
    return;
  }
  if (runState.fatalStop) {
    runState.cancelState = cancelFinished;
    showSummary();
    return;
  }

  if (runState.errorCount == 0) window_->clearText();
  window_->focusText();

  if (!enterDestination(destination)) {
    char text[nameCapacity + 300];
    formatText(text, sizeof(text), "\"%s\"\n%s", destination, loadText(msgFolderNotAccessible));
    window_->showMessageBox(text, loadText(msgError), boxOk, boxIconExclamation);
    setErrorCode(codeWarning);
    runState.errorCount++;
    window_->endDialog(0);
    return;
  }

  saveDestination(destination);
  runState.extracting = true;
  window_->enableBrowse(false);
  window_->enableDestination(false);
  window_->enableInstall(false);

  runScript(window_, runState.scriptText, PhasePresetup);
  runScript(window_, runState.scriptText, PhaseBeforeExtract);
  extractArchive(runState.moduleFileName);
  // Also after errors or a cancel: only a fatal stop never comes back here.
  runScript(window_, runState.scriptText, PhaseAfterExtract);

  window_->enableInstall(true);
  runState.extracting = false;
  showSummary();
}

void StartFlow::showSummary() {
  if (runState.errorCount == 0) {
    window_->endDialog(1);
    return;
  }
  runState.finishedWithErrors = true;
  window_->setInstallText(loadText(msgClose));
  int32_t code = storedErrorCode();
  int summary = code == codeCreate ? msgSomeNotCreated : code == codeCrc ? msgSomeCorrupt : msgErrorsEncountered;
  window_->showMessageBox(loadText(summary), loadText(msgError), boxOk, boxIconExclamation);
}

void StartFlow::browse() {
  char folder[nameCapacity];
  if (window_->browseForFolder(loadText(msgSelectFolder), folder, sizeof(folder))) window_->setDestination(folder);
}

void StartFlow::cancel() {
  // During the extraction the engine sees the request at its next check.
  if (runState.extracting) runState.cancelState = cancelRequested;
  if (!runState.extracting || runState.errorCount == 0) {
    runState.cancelState = cancelFinished;
    window_->endDialog(0);
  }
  // Otherwise the errors so far stay on show until the extraction returns.
}

void StartFlow::finishAfterFatal() {
  const bool dialogExists = runState.dialogWindow != nullptr;
  runState.finishedWithErrors = true;
  if (dialogExists) window_->setInstallText(loadText(msgClose));
  runState.extracting = false;
  runState.fatalStop = true;
  if (!dialogExists) return;

  window_->show();
  // Nothing to read: press "Close" at once.
  if (runState.scriptLength == 0 && !runState.logStarted) install();
  while (runState.cancelState != cancelFinished) {
    if (!window_->handleNextEvent()) break;
  }
}

void StartFlow::showMessage(const char* text, bool isError) {
  if (runState.dialogWindow == nullptr) return;
  if (!runState.logStarted) {
    window_->startLog();
    runState.logStarted = true;
  }
  window_->appendLine(text, isError);
}

void StartFlow::setProgress(uint64_t total, uint64_t position) {
  window_->setProgress(progressPercent(total, position));
  pumpOneMessage();
}

}  // namespace vek
