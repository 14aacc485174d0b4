// Shared by the script and start-flow tests: a start window that records
// what the flow asks of it and answers from fields the test sets, and a
// front end that forwards the engine's lines and progress to the flow.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "display/license_flow.h"
#include "extraction_fixture.h"
#include "startup/run_state.h"
#include "shell/script.h"
#include "shell/start_flow.h"
#include "shell/start_window.h"

namespace vektest {

struct RecordedBox {
  std::string text;
  std::string caption;
  vek::BoxButtons buttons;
  vek::BoxIcon icon;
};

// The license dialog: the license flow runs the script's license phase with
// it, and the user's answer is set by the test.
class RecordingLicenseDialog : public vek::LicenseDialog, public vek::ScriptWindow {
 public:
  void runLicensePhase() override { vek::runScript(this, vek::runState.scriptText, vek::PhaseLicense); }
  void showLicenseText(const char* text) override { shownText = text; }
  void endDialog(int result) override { endResults.push_back(result); }
  int waitForCommand() override { return accept ? vek::licenseCommandAccept : vek::licenseCommandDecline; }

  void setCaption(const char* text) override { caption = text; }
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  vek::BoxAnswer showMessageBox(const char*, const char*, vek::BoxButtons, vek::BoxIcon) override {
    return vek::boxAnswerOk;
  }

  bool accept = true;
  std::string caption;
  std::string shownText;  // empty while no license was shown
  std::vector<int> endResults;
};

class RecordingWindow : public vek::StartWindow {
 public:
  // ---- ScriptWindow
  void setCaption(const char* text) override {
    caption = text;
    captions.push_back(text);
  }
  void setDestination(const char* path) override { destination = path; }
  void addDestinationChoice(const char* path) override { destinationList.push_back(path); }
  vek::BoxAnswer showMessageBox(const char* text, const char* boxCaption, vek::BoxButtons buttons,
                                vek::BoxIcon icon) override {
    boxes.push_back({text, boxCaption, buttons, icon});
    if (buttons == vek::boxYesNo) return yesNoAnswer;
    return vek::boxAnswerOk;
  }
  void endDialog(int result) override {
    ended = true;
    endResults.push_back(result);
  }

  // ---- StartWindow
  void* nativeHandle() override { return this; }
  void getDestination(char* output, size_t capacity) override { vek::copyText(output, destination.c_str(), capacity); }
  void enableDestination(bool enabled) override { destinationEnabled = enabled; }
  void enableBrowse(bool enabled) override { browseEnabled = enabled; }
  void enableInstall(bool enabled) override { installEnabled = enabled; }
  void setInstallText(const char* text) override { installText = text; }
  void showText(const char* text) override { shownTexts.push_back(text); }
  void clearText() override { cleared++; }
  void focusText() override {}
  void startLog() override { logStarts++; }
  void appendLine(const char* text, bool isError) override { log.push_back({text, isError}); }
  void setProgress(int percent) override { progress.push_back(percent); }
  void postInstall() override { installPosted++; }
  void show() override { shown = true; }
  bool handleNextEvent() override {
    if (events.empty()) return false;
    std::function<void()> event = events.front();
    events.pop_front();
    event();
    return true;
  }
  bool browseForFolder(const char* title, char* output, size_t capacity) override {
    browseTitles.push_back(title);
    if (browseAnswer.empty()) return false;
    vek::copyText(output, browseAnswer.c_str(), capacity);
    return true;
  }
  int openLicenseDialog() override {
    licenseDialogs++;
    return vek::runLicenseDialog(license);
  }

  std::vector<std::string> errorLines() const {
    std::vector<std::string> result;
    for (const RecordedLine& line : log)
      if (line.isError) result.push_back(line.text);
    return result;
  }

  // What the flow did.
  std::string caption;
  std::vector<std::string> captions;
  std::string destination;
  std::vector<std::string> destinationList;
  std::vector<RecordedBox> boxes;
  bool ended = false;
  std::vector<int> endResults;
  bool destinationEnabled = true;
  bool browseEnabled = true;
  bool installEnabled = true;
  std::string installText = "Install";
  std::vector<std::string> shownTexts;
  int cleared = 0;
  int logStarts = 0;
  std::vector<RecordedLine> log;
  std::vector<int> progress;
  int installPosted = 0;
  bool shown = false;
  std::vector<std::string> browseTitles;
  int licenseDialogs = 0;  // opened, whether or not there was a license to show

  // How it answers.
  vek::BoxAnswer yesNoAnswer = vek::boxAnswerYes;
  std::deque<std::function<void()>> events;  // the user's next actions, for handleNextEvent
  std::string browseAnswer;
  RecordingLicenseDialog license;
};

// The engine's lines and progress go to the start flow, as a module's
// front end sends them.
class FlowPrompts : public ExtractionPrompts {
 public:
  void showMessage(const char* text, bool isError) override {
    ExtractionPrompts::showMessage(text, isError);
    if (flow != nullptr) flow->showMessage(text, isError);
  }
  void setProgress(uint64_t total, uint64_t position) override {
    ExtractionPrompts::setProgress(total, position);
    if (flow != nullptr) flow->setProgress(total, position);
  }
  void pumpOneMessage() override {
    ExtractionPrompts::pumpOneMessage();
    if (onPump) onPump();
  }
  // In a death test the child's last words: what the button said once the
  // flow had finished its last look.
  void finishAfterFatal() override {
    if (flow != nullptr) flow->finishAfterFatal();
    RecordingPrompts::finishAfterFatal();
    if (flow != nullptr) {
      fprintf(stderr, "[button: %s]\n", static_cast<RecordingWindow*>(flow->window())->installText.c_str());
      fflush(stderr);
    }
  }

  vek::StartFlow* flow = nullptr;
  std::function<void()> onPump;  // a user action arriving while the engine works
};

}  // namespace vektest
