// The license dialog's logic with a recording dialog: no license means the
// dialog ends at once as accepted; a license is shown and waits; Accept and
// Decline give their results. The script's own "License" command fills the
// text and the caption through runScript.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "display/license_flow.h"
#include "recording_prompts.h"
#include "shell/script.h"
#include "shell/start_window.h"
#include "startup/run_state.h"

namespace {

using vektest::RunStateTest;

// A single object is both the license dialog and the script window, so runScript's License command
// sets the caption and text on the object the test reads. The class records every shown text and
// every result passed to endDialog, and plays back the queued commands.
class RecordingLicenseDialog : public vek::LicenseDialog, public vek::ScriptWindow {
 public:
  explicit RecordingLicenseDialog(std::string scriptText) : script(std::move(scriptText)) {}

  void runLicensePhase() override { vek::runScript(this, script.c_str(), vek::PhaseLicense); }
  void showLicenseText(const char* text) override { shown.push_back(text); }
  void endDialog(int result) override { results.push_back(result); }
  // Once the queue is empty it answers Decline, so a flow cannot wait forever. waits counts only
  // the queued commands that were handed out.
  int waitForCommand() override {
    if (commands.empty()) return vek::licenseCommandDecline;
    int command = commands.front();
    commands.pop_front();
    waits++;
    return command;
  }

  void setCaption(const char* text) override { caption = text; }
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  vek::BoxAnswer showMessageBox(const char*, const char*, vek::BoxButtons, vek::BoxIcon) override {
    return vek::boxNoAnswer;
  }

  std::string script;
  // The caption starts as "License", so a test can tell whether the script changed it.
  std::string caption = "License";
  std::vector<std::string> shown;
  std::vector<int> results;
  std::deque<int> commands;
  int waits = 0;
};

class LicenseFlowTest : public RunStateTest {};

TEST_F(LicenseFlowTest, NoLicenseEndsAtOnceAsAccepted) {
  // The script has no License command, so initLicenseDialog returns false. The dialog ends once as
  // accepted, nothing is shown and the caption is untouched.
  RecordingLicenseDialog dialog("Title=Setup\r\nPath=MyApp\r\n");
  EXPECT_FALSE(vek::initLicenseDialog(dialog));
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(dialog.results, std::vector<int>{vek::licenseAccepted});
  EXPECT_EQ(dialog.caption, "License");
}

TEST_F(LicenseFlowTest, LicenseIsShownWithTheScriptsCaption) {
  // The text between the braces loses the spaces at the end of its line. The dialog then waits, so
  // no result is recorded.
  RecordingLicenseDialog dialog("License=Terms of use\r\n{\r\nYou agree.  \r\n}\r\n");
  EXPECT_TRUE(vek::initLicenseDialog(dialog));
  EXPECT_EQ(dialog.caption, "Terms of use");
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"You agree.\r\n"});
  EXPECT_TRUE(dialog.results.empty());
  // Shown, then released.
  EXPECT_EQ(vek::runState.licenseText, nullptr);
}

TEST_F(LicenseFlowTest, LicenseWithoutCaptionKeepsTheDialogs) {
  // A License line without a value leaves the caption alone. The text is shown as it stands, tags
  // included.
  RecordingLicenseDialog dialog("License\r\n{\r\n<b>Terms</b>\r\n}\r\n");
  EXPECT_TRUE(vek::initLicenseDialog(dialog));
  EXPECT_EQ(dialog.caption, "License");
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"<b>Terms</b>\r\n"});
}

// The unknown command 99 is waited over and ignored until Accept arrives, so the wait count equals
// the number of queued commands.
TEST_F(LicenseFlowTest, ButtonsGiveTheirResults) {
  struct {
    std::vector<int> commands;
    int result;
  } cases[] = {
      {{vek::licenseCommandAccept}, vek::licenseAccepted},
      {{vek::licenseCommandDecline}, vek::licenseDeclined},
      {{99, vek::licenseCommandAccept}, vek::licenseAccepted},
  };
  for (const auto& c : cases) {
    // Without braces, the single line after License becomes the text.
    RecordingLicenseDialog dialog("License\r\nTerms\r\n");
    dialog.commands.assign(c.commands.begin(), c.commands.end());
    EXPECT_EQ(vek::runLicenseDialog(dialog), c.result);
    EXPECT_EQ(dialog.results, std::vector<int>{c.result});
    EXPECT_EQ(dialog.waits, static_cast<int>(c.commands.size()));
    EXPECT_EQ(dialog.shown, std::vector<std::string>{"Terms\r\n"});
  }
}

TEST_F(LicenseFlowTest, NoLicenseNeverWaits) {
  // With no license the dialog returns accepted without waiting, so the queued Decline is never
  // read.
  RecordingLicenseDialog dialog("Silent=1\r\n");
  dialog.commands.push_back(vek::licenseCommandDecline);
  EXPECT_EQ(vek::runLicenseDialog(dialog), vek::licenseAccepted);
  EXPECT_EQ(dialog.waits, 0);
}

}  // namespace
