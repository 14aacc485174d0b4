// The start dialog's flow and the shared start and end sequence, driven
// through a recording window on self-extracting files made by the packer:
// the phases in their order, the silent modes, the license, the temporary
// folder, the destination checks, the summaries after errors, "Cancel",
// and the fatal stop's last look.
#include "shell/start_flow.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/sfx_assembly.h"
#include "platform/platform.h"
#include "recording_window.h"
#include "scratch_folder.h"
#include "shell/post_actions.h"
#include "shell/run_main.h"
#include "shell/shell_state.h"
#include "started_programs.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vektest {
namespace {

using vek::pack::Bytes;
using vek::pack::EntryFields;

namespace fs = std::filesystem;

// Copies the characters one for one into the byte vector; no terminator is added, so the archived
// content is exactly the text.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Entry fields come from the packer; names use backslashes as separators, so "sub\\two.txt" later
// extracts to the subfolder sub.
EntryFields storedFile(const std::string& name, const std::string& content) {
  return vek::pack::storedFileFields(name, bytesOf(content));
}

// A file whose stored CRC does not match its bytes.
EntryFields corruptFile(const std::string& name, const std::string& content) {
  EntryFields entry = storedFile(name, content);
  // XOR with a nonzero constant always changes the value, so the stored CRC disagrees with the
  // unchanged bytes and extraction reports the file as corrupt (exit code 3 in the summary cases).
  entry.fileCrc ^= 0x5A5A5A5Au;
  return entry;
}

std::string readFile(const fs::path& path) { return readWholeFile(path.string()); }

// Fixture that runs each test against a fresh global run state, a scratch working folder and a
// scratch TMPDIR, and puts all of them back afterwards; tests build a module with makeModule,
// queue user actions, then drive either the dialog alone (runDialog) or the whole run (runModule).
class StartFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Snapshot the whole global run state byte for byte so TearDown can restore it, then zero it
    // so no test sees fields left by another.
    memcpy(&savedState_, &vek::runState, sizeof(savedState_));
    memset(&vek::runState, 0, sizeof(vek::runState));
    // The lead byte table is the one field carried over from the snapshot; every other field
    // starts at zero.
    vek::runState.leadByteTable = savedState_.leadByteTable;
    vek::resetErrorState();
    // A fixed clock by default; the fatal stop test swaps in its own tick source.
    vek::setTickSource(frozenClock);
    // Engine prompts reach the flow through this object, and tests hook its onPump to act in the
    // middle of an extraction.
    prompts.flow = &flow;
    vek::installUiPrompts(&prompts);

    savedFolder_ = fs::current_path();
    fs::create_directory(scratch.root() / "start");
    // The scratch "start" folder becomes the current folder, which is the destination the dialog
    // proposes when the script names none.
    fs::current_path(scratch.root() / "start");
    // Remember whether TMPDIR was set at all, not only its value, so TearDown can unset it again
    // instead of leaving it empty.
    const char* tmp = getenv("TMPDIR");
    hadTmp_ = tmp != nullptr;
    savedTmp_ = hadTmp_ ? tmp : "";
    fs::create_directory(scratch.root() / "tmp");
    // Temporary mode makes its folder under TMPDIR, so it is pointed into the scratch tree.
    vek::platform::setEnvironment("TMPDIR", (scratch.root() / "tmp").c_str());
    // Each test starts with sfxname unset; the phases test sets it itself and checks what Setup
    // received.
    vek::platform::setEnvironment("sfxname", nullptr);
  }
  void TearDown() override {
    // The run's temporary folder is removed before the working folder is moved back, while the
    // paths still refer to this test's scratch tree.
    vek::removeTempFolder();
    fs::current_path(savedFolder_);
    vek::platform::setEnvironment("TMPDIR", hadTmp_ ? savedTmp_.c_str() : nullptr);
    vek::releaseDisplayText();
    vek::releaseLicenseText();
    // The script text is only released when a script was read, that is when its length is
    // positive.
    if (vek::runState.scriptLength > 0) vek::platform::release(vek::runState.scriptText);
    vek::installUiPrompts(nullptr);
    vek::setTickSource(nullptr);
    // Restoring the snapshot comes last, after the releases above have used the pointers in the
    // test's own run state.
    memcpy(&vek::runState, &savedState_, sizeof(savedState_));
  }

  // Writes a self-extracting file: a stand-in program image, then an
  // archive with the script as its comment (none when empty) and the files.
  void makeModule(const std::string& script, const std::vector<EntryFields>& files) {
    vek::pack::ArchiveWriter writer;
    writer.begin();
    // The script is stored as a "CMT" sub-block entry ahead of the files; an empty script adds no
    // such entry at all.
    if (!script.empty()) writer.addEntry(vek::pack::storedSubBlockFields("CMT", bytesOf(script)));
    for (const EntryFields& file : files) writer.addEntry(file);
    writer.end();
    // 3000 'M' bytes form the program part; the archive is appended after it by assembleSfxImage.
    Bytes program(3000, 'M');
    Bytes image;
    std::string error;
    ASSERT_TRUE(vek::pack::assembleSfxImage(program, nullptr, writer.bytes(), &image, &error)) << error;
    modulePath = (scratch.root() / "setup.sfx").string();
    writeWholeFile(modulePath, std::string(image.begin(), image.end()));
    // The flow reads its script from the file named here, so this must be set before initialise;
    // the copy is cut to the buffer size.
    vek::copyText(vek::runState.moduleFileName, modulePath.c_str(), sizeof(vek::runState.moduleFileName));
  }


 public:
  // The dialog's own loop: initialisation, then the posted "Install" and
  // the user's queued actions until the dialog ends or nobody acts.
  void runDialog() {
    // Initialisation may already end the window (fully silent modes) or post an "Install" (silent
    // modes 2 and 3), so the loop checks both before taking any queued event.
    flow.initialise();
    // Counts posted "Install"s already delivered: each post yields exactly one install() call, and
    // posts take priority over queued user events.
    int handledPosts = 0;
    while (!window.ended) {
      if (window.installPosted > handledPosts) {
        handledPosts++;
        flow.install();
        continue;
      }
      // Stops when the window has no event left, so a test whose queued actions never end the
      // dialog still returns.
      if (!window.handleNextEvent()) break;
    }
  }


 protected:
  // The whole module run, from the language block to the exit code.
  int32_t runModule() {
    // The front end's start dialog is this fixture's loop; vek::runModule does everything before
    // and after it.
    struct TestFrontEnd : vek::ModuleFrontEnd {
      explicit TestFrontEnd(StartFlowTest* owner) : test(owner) {}
      void runStartDialog() override { test->runDialog(); }
      StartFlowTest* test;
    } frontEnd(this);
    return vek::runModule(frontEnd);
  }

  void pressInstall() {
    // Queued actions run in order, one per handleNextEvent call, after initialisation.
    window.events.push_back([this] { flow.install(); });
  }
  void pressCancel() {
    window.events.push_back([this] { flow.cancel(); });
  }
  void chooseDestination(const fs::path& folder) {
    window.events.push_back([this, folder] { window.setDestination(folder.string().c_str()); });
  }

  // A shell script in the destination that the script's programs can run.
  void placeProgram(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::create_directories(folder);
    fs::path path = folder / name;
    writeWholeFile(path.string(), "#!/bin/sh\n" + body);
    // Executable bits so the script's Presetup and Setup lines can start the file.
    chmod(path.c_str(), 0755);
  }

  ScratchFolder scratch;
  RecordingWindow window;
  // The flow draws on the recording window, which keeps every text, box, log line and end result
  // for the assertions.
  vek::StartFlow flow{&window};
  FlowPrompts prompts;
  std::string modulePath;

 private:
  vek::RunState savedState_;
  fs::path savedFolder_;
  std::string savedTmp_;
  bool hadTmp_ = false;
};

// ---- Progress figure

TEST(StartFlowProgress, PercentOfPositionAgainstTotal) {
  // Zero totals give 0 instead of dividing; positions at or past the total give 100; fractions
  // round down, as 199 of 200 giving 99 shows.
  struct {
    uint64_t total, position;
    int percent;
  } cases[] = {
      {0, 0, 0},
      {0, 50, 0},
      {200, 50, 25},
      {200, 199, 99},
      {200, 200, 100},
      {200, 201, 100},
      {1000000, 999999, 99},
      // Above 1,000,000 both are scaled by 256 first: 1000256 >> 8 = 3907,
      // 1000000 >> 8 = 3906, so the position now passes the total.
      {1000000, 1000256, 100},
      // 4000000 >> 8 = 15625, 8000000 >> 8 = 31250.
      {8000000, 4000000, 50},
      // A total below 256 with a large position scales to 0: a zero total.
      {255, 2000000, 0},
      {UINT64_MAX, UINT64_MAX / 3, 33},
  };
  for (const auto& c : cases) {
    // The pair is printed on failure so the case can be found in the table.
    EXPECT_EQ(vek::progressPercent(c.total, c.position), c.percent) << c.total << " " << c.position;
  }
}

// ---- Opening the dialog

TEST_F(StartFlowTest, WithoutCommentShowsDefaultTextAndNoLicense) {
  makeModule("", {storedFile("readme.txt", "hello")});
  flow.initialise();
  // Initialisation registers the window in the run state.
  EXPECT_EQ(vek::runState.dialogWindow, &window);
  // With no Path line the destination shown is the current folder set up in SetUp.
  EXPECT_EQ(window.destination, (scratch.root() / "start").string());
  ASSERT_EQ(window.shownTexts.size(), 1u);
  const std::string& text = window.shownTexts[0];
  EXPECT_EQ(text.rfind(" <ul><li>Press <b>Install</b> button to start extraction.</li><br><br> <li>Use", 0), 0u)
      << text;
  EXPECT_NE(text.find(" created automatically before extraction.</lI></ul>"), std::string::npos) << text;
  EXPECT_EQ(window.licenseDialogs, 0);
  EXPECT_EQ(window.installPosted, 0);
  EXPECT_FALSE(window.ended);
  // Initialisation alone extracts nothing in interactive mode.
  EXPECT_FALSE(fs::exists(scratch.root() / "start" / "readme.txt"));
}

TEST_F(StartFlowTest, ScriptTextReplacesDefaultTextAndTitleIsSet) {
  // One Text line and one braced Text block: both are joined with "<br>", the block line loses its
  // trailing spaces but keeps its line end, and the script text is shown after the default one.
  makeModule("Title=My setup\r\nText=first\r\nText\r\n{\r\nsecond  \r\n}", {storedFile("a.txt", "a")});
  flow.initialise();
  ASSERT_EQ(window.shownTexts.size(), 2u);
  EXPECT_EQ(window.shownTexts[1], "first<br>second\r\n");
  EXPECT_EQ(window.caption, "My setup");
  // Handed over and released.
  EXPECT_EQ(vek::runState.displayText, nullptr);
}

TEST_F(StartFlowTest, LineDuringInitialisationSuppressesDefaultText) {
  // A module file that cannot be opened: the comment reader says so.
  vek::copyText(vek::runState.moduleFileName, (scratch.root() / "missing.sfx").c_str(), 1024);
  flow.initialise();
  // The first log line starts the information window once, which keeps the default text from being
  // shown.
  EXPECT_TRUE(vek::runState.logStarted);
  EXPECT_EQ(window.logStarts, 1);
  ASSERT_FALSE(window.log.empty());
  EXPECT_NE(window.log[0].text.find("missing.sfx"), std::string::npos) << window.log[0].text;
  EXPECT_TRUE(window.shownTexts.empty());
}

// ---- Silent modes

struct SilentCase {
  const char* label;
  const char* script;
  int32_t commandLineMode;  // 1: the "/s" switch
  bool textShown;
  bool licenseShown;
  bool destinationEnabled;
  bool extractedDuringInit;
  // How many "Install"s initialisation posts to the window.
  int installPosted;
};

class StartFlowSilentTest : public StartFlowTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(StartFlowSilentTest, FollowsTheSilentModeTable) {
  const SilentCase& c = GetParam();
  // Every case shares the same Path, Text and License lines, so only the Silent line decides what
  // is shown and when extraction happens.
  std::string script = std::string(c.script) + "\r\nPath=.\\out\r\nText=Welcome\r\nLicense\r\n{\r\nTerms\r\n}\r\n";
  makeModule(script, {storedFile("app.txt", "application")});
  // The "/s" switch is modelled as silent mode 1 marked as coming from the command line.
  if (c.commandLineMode == 1) {
    vek::runState.silentMode = 1;
    vek::runState.silentFromCommandLine = true;
  }
  flow.initialise();

  bool textShown = false;
  for (const std::string& text : window.shownTexts) textShown = textShown || text == "Welcome";
  EXPECT_EQ(textShown, c.textShown);
  // A license counts as shown only when the dialog opened with some text in it.
  EXPECT_EQ(window.licenseDialogs > 0 && !window.license.shownText.empty(), c.licenseShown);
  EXPECT_EQ(window.destinationEnabled, c.destinationEnabled);
  fs::path extracted = scratch.root() / "start" / "out" / "app.txt";
  EXPECT_EQ(fs::exists(extracted), c.extractedDuringInit);
  EXPECT_EQ(window.ended, c.extractedDuringInit);
  EXPECT_EQ(window.installPosted, c.installPosted);

  // The posted "Install" arrives from the loop once the window is up.
  if (c.installPosted > 0) {
    // Stands in for the loop delivering the posted "Install".
    flow.install();
    EXPECT_TRUE(fs::exists(extracted));
    EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  }
}

// Per the table, Silent=9 behaves like 3 and a bare Silent like 2, while "/s" turns Silent=2 into
// a fully silent run.
const SilentCase silentCases[] = {
    {"Interactive", "Silent=0", 0, true, true, true, false, 0},
    // Extracting inside the initialisation disables the box like any "Install".
    {"FullySilent", "Silent=1", 0, false, false, false, true, 0},
    {"SwitchOnCommandLine", "Silent=2", 1, false, false, false, true, 0},
    {"ShownWithDestinationDisabled", "Silent=2", 0, false, true, false, false, 1},
    {"ShownWithDestinationEnabled", "Silent=3", 0, false, true, true, false, 1},
    {"NineAsThree", "Silent=9", 0, false, true, true, false, 1},
    {"NoValueIsTwo", "Silent", 0, false, true, false, false, 1},
};

// Each instance is named after its label.
INSTANTIATE_TEST_SUITE_P(Modes, StartFlowSilentTest, ::testing::ValuesIn(silentCases),
                         [](const ::testing::TestParamInfo<SilentCase>& info) {
                           return std::string(info.param.label);
                         });

// ---- A whole run

TEST_F(StartFlowTest, PhasesComeInOrderAroundTheExtraction) {
  fs::path dest = scratch.root() / "dest";
  // Presetup sees the destination before extraction (current folder, old
  // file still there, nothing extracted yet); Delete then removes the old
  // file but not the archived one of the same mask; Setup runs after the
  // dialog, in the destination, with the module's path in "sfxname".
  placeProgram(dest, "pre.sh", "ls > pre-saw.txt\n");
  placeProgram(dest, "post.sh", "ls > post-saw.txt\necho \"$sfxname\" > sfxname.txt\n");
  writeWholeFile((dest / "old.log").string(), "stale");
  makeModule("Presetup=pre.sh\r\nDelete=*.log\r\nSetup=post.sh\r\n",
             {storedFile("app.log", "fresh log"), storedFile("app.txt", "application")});
  // An empty command line, so no parameters are passed on to the programs.
  vek::copyText(vek::runState.commandLineParameters, "", 2);
  // The module path set in sfxname is what Setup is expected to echo back below.
  vek::platform::setEnvironment("sfxname", modulePath.c_str());
  chooseDestination(dest);
  pressInstall();

  // A run without errors ends with exit code 0.
  EXPECT_EQ(runModule(), 0);

  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  std::string preSaw = readFile(dest / "pre-saw.txt");
  EXPECT_NE(preSaw.find("old.log"), std::string::npos) << preSaw;
  // Presetup listed the folder before any archived file existed.
  EXPECT_EQ(preSaw.find("app.txt"), std::string::npos) << preSaw;
  EXPECT_FALSE(fs::exists(dest / "old.log"));
  // The archived app.log matches the Delete mask yet survives, because Delete runs before
  // extraction.
  EXPECT_EQ(readFile(dest / "app.log"), "fresh log");
  // Setup is started without waiting for it outside temporary mode.
  waitForStartedPrograms();
  std::string postSaw = readFile(dest / "post-saw.txt");
  EXPECT_NE(postSaw.find("app.txt"), std::string::npos) << postSaw;
  EXPECT_EQ(readFile(dest / "sfxname.txt"), modulePath + "\n");
  // After a finished run the cancel state is cancelFinished.
  EXPECT_EQ(vek::runState.cancelState, vek::cancelFinished);
}

TEST_F(StartFlowTest, CleanRunClosesByItselfAndLogsEachFile) {
  // Three missing levels: the destination is created with all its parents.
  fs::path dest = scratch.root() / "new" / "deep" / "dest";
  makeModule("Text=Hi", {storedFile("one.txt", "1"), storedFile("sub\\two.txt", "22")});
  chooseDestination(dest);
  pressInstall();
  runDialog();

  EXPECT_EQ(readFile(dest / "one.txt"), "1");
  EXPECT_EQ(readFile(dest / "sub" / "two.txt"), "22");
  // Extraction leaves the current folder at the destination.
  EXPECT_EQ(fs::current_path(), dest);
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  EXPECT_TRUE(window.boxes.empty());
  // The first line turned the text area into the information window.
  EXPECT_EQ(window.logStarts, 1);
  ASSERT_GE(window.log.size(), 2u);
  EXPECT_EQ(window.log[0].text, "Extracting one.txt");
  EXPECT_FALSE(window.log[0].isError);
  ASSERT_FALSE(window.progress.empty());
  // Every progress value reported stays within 0 to 100.
  for (int percent : window.progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  }
  // Controls stay disabled after the extraction, except "Install".
  EXPECT_FALSE(window.destinationEnabled);
  EXPECT_FALSE(window.browseEnabled);
  EXPECT_TRUE(window.installEnabled);
  EXPECT_FALSE(vek::runState.extracting);
}

TEST_F(StartFlowTest, LicenseDeclinedExtractsNothingAndEndsWith255) {
  fs::path dest = scratch.root() / "dest";
  placeProgram(dest, "post.sh", "echo ran > setup-ran.txt\n");
  // "License=" gives the license dialog's caption, and the braced block its text, with markup
  // passed through untouched.
  makeModule("License=Terms of use\r\n{\r\n<b>Accept</b> or <i>not</i></p>\r\n}\r\nSetup=post.sh",
             {storedFile("app.txt", "application")});
  window.license.accept = false;
  chooseDestination(dest);
  pressInstall();

  // A declined license ends the run with 255, the main dialog with 1, and neither extraction nor
  // Setup happens.
  EXPECT_EQ(runModule(), 255);

  EXPECT_EQ(window.license.caption, "Terms of use");
  EXPECT_EQ(window.license.shownText, "<b>Accept</b> or <i>not</i></p>\r\n");
  // The license dialog itself ends with 0 when declined.
  EXPECT_EQ(window.license.endResults, (std::vector<int>{0}));
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  EXPECT_FALSE(fs::exists(dest / "app.txt"));
  waitForStartedPrograms();
  EXPECT_FALSE(fs::exists(dest / "setup-ran.txt"));
}

TEST_F(StartFlowTest, LicenseAcceptedGoesOnToInstall) {
  fs::path dest = scratch.root() / "dest";
  makeModule("License\r\n{\r\nTerms\r\n}", {storedFile("app.txt", "application")});
  chooseDestination(dest);
  pressInstall();
  EXPECT_EQ(runModule(), 0);
  EXPECT_EQ(window.license.shownText, "Terms\r\n");
  EXPECT_EQ(readFile(dest / "app.txt"), "application");
}

TEST_F(StartFlowTest, ScriptWithoutLicenseOpensAndClosesTheLicenseDialog) {
  fs::path dest = scratch.root() / "dest";
  makeModule("Title=x", {storedFile("app.txt", "application")});
  chooseDestination(dest);
  pressInstall();
  EXPECT_EQ(runModule(), 0);
  // Even with no License line the license dialog is opened once, with no text.
  EXPECT_EQ(window.licenseDialogs, 1);
  EXPECT_TRUE(window.license.shownText.empty());
  EXPECT_TRUE(fs::exists(dest / "app.txt"));
}

TEST_F(StartFlowTest, CancelBeforeInstallEndsWith255) {
  fs::path dest = scratch.root() / "dest";
  placeProgram(dest, "post.sh", "echo ran > setup-ran.txt\n");
  makeModule("Setup=post.sh", {storedFile("app.txt", "application")});
  chooseDestination(dest);
  pressCancel();

  // "Cancel" before "Install" ends the dialog with 0 and the run with 255.
  EXPECT_EQ(runModule(), 255);

  EXPECT_EQ(window.endResults, (std::vector<int>{0}));
  EXPECT_FALSE(fs::exists(dest / "app.txt"));
  waitForStartedPrograms();
  EXPECT_FALSE(fs::exists(dest / "setup-ran.txt"));
}

TEST_F(StartFlowTest, CancelDuringExtractionStopsAndStillRunsAfterExtractPhase) {
  fs::path dest = scratch.root() / "dest";
  // Shortcuts go under XDG_DATA_HOME, so it is pointed into the scratch tree for this test and
  // restored after the run.
  fs::path xdgData = scratch.root() / "xdg-data";
  const char* oldXdg = getenv("XDG_DATA_HOME");
  std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  vek::platform::setEnvironment("XDG_DATA_HOME", xdgData.c_str());
  // The last field, "First", names the .desktop file checked below.
  makeModule("Shortcut=P,first.txt,,,First", {storedFile("first.txt", "1"), storedFile("second.txt", "2")});
  chooseDestination(dest);
  pressInstall();
  // The user presses "Cancel" while the second file is being announced.
  bool cancelled = false;
  // Called while the engine pumps events; cancels once, as soon as the newest line announces the
  // second file.
  prompts.onPump = [&] {
    if (!cancelled && !prompts.lines.empty() && prompts.lines.back().text == "Extracting second.txt") {
      cancelled = true;
      flow.cancel();
    }
  };

  int32_t code = runModule();
  vek::platform::setEnvironment("XDG_DATA_HOME", oldXdg != nullptr ? savedXdg.c_str() : nullptr);

  // A cancelled extraction still ends the run with 255.
  EXPECT_EQ(code, 255);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(readFile(dest / "first.txt"), "1");
  EXPECT_FALSE(fs::exists(dest / "second.txt"));
  // The shortcut of the after-extraction phase is still made.
  EXPECT_TRUE(fs::exists(xdgData / "applications" / "First.desktop"));
  // Ended by "Cancel" with 0; the handler's own end follows once the
  // extraction has returned.
  ASSERT_FALSE(window.endResults.empty());
  EXPECT_EQ(window.endResults[0], 0);
  EXPECT_TRUE(window.boxes.empty());
}

TEST_F(StartFlowTest, CancelRules) {
  struct {
    bool extracting;
    int32_t errors;
    int32_t cancelAfter;
    bool ends;
  } cases[] = {
      {false, 0, vek::cancelFinished, true},
      {false, 3, vek::cancelFinished, true},
      {true, 0, vek::cancelFinished, true},
      {true, 2, vek::cancelRequested, false},
  };
  // Only a cancel during an extraction that already has errors stays at cancelRequested and leaves
  // the window open; every other combination finishes and ends the dialog.
  for (const auto& c : cases) {
    vek::runState.extracting = c.extracting;
    vek::runState.errorCount = c.errors;
    // The cancel state and the window's end flag are reset for each case so one case cannot decide
    // the next.
    vek::runState.cancelState = vek::cancelNone;
    window.ended = false;
    flow.cancel();
    EXPECT_EQ(vek::runState.cancelState, c.cancelAfter) << c.extracting << " " << c.errors;
    EXPECT_EQ(window.ended, c.ends) << c.extracting << " " << c.errors;
  }
}

// ---- Temporary folders

TEST_F(StartFlowTest, TempModeExtractsIntoFreshFolderAndRemovesIt) {
  fs::path tmp = scratch.root() / "tmp";
  // A folder with the name the run might pick first: the run must choose another name and leave
  // this one in place.
  fs::create_directory(tmp / "VekSFX0");  // another run's folder: left alone
  makeModule("TempMode", {storedFile("data.txt", "payload")});
  // What the extraction left in the folder, seen when the dialog has ended.
  std::string extracted;

  // Reads the extracted file right after the dialog, before runModule removes the temporary
  // folder.
  struct SeeingFrontEnd : vek::ModuleFrontEnd {
    SeeingFrontEnd(StartFlowTest* owner, std::string* seen) : test(owner), content(seen) {}
    void runStartDialog() override {
      test->runDialog();
      *content = readWholeFile((fs::current_path() / "data.txt").string());
    }
    StartFlowTest* test;
    std::string* content;
  } frontEnd(this, &extracted);

  EXPECT_EQ(vek::runModule(frontEnd), 0);

  EXPECT_EQ(extracted, "payload");

  // Raised to silent mode 2: started by itself, destination fixed.
  EXPECT_EQ(window.installPosted, 1);
  EXPECT_FALSE(window.destinationEnabled);
  EXPECT_FALSE(window.browseEnabled);
  // The run's folder sits directly in TMPDIR and its name starts with "VekSFX".
  EXPECT_EQ(fs::path(window.destination).parent_path(), tmp);
  EXPECT_NE(window.destination, (tmp / "VekSFX0").string());
  EXPECT_EQ(fs::path(window.destination).filename().string().rfind("VekSFX", 0), 0u);
  // The run's own folder is gone, the other one is still there.
  EXPECT_FALSE(fs::exists(window.destination));
  EXPECT_TRUE(fs::exists(tmp / "VekSFX0"));
}

TEST_F(StartFlowTest, TempModeQuestionDeclinedExtractsNothing) {
  // In "TempMode=question@caption" the text before "@" is the question and the text after it the
  // box caption.
  makeModule("TempMode=Extract the files now?@Setup", {storedFile("data.txt", "payload")});
  window.yesNoAnswer = vek::boxAnswerNo;

  // Answering "No" ends the run with 255 and posts no "Install".
  EXPECT_EQ(runModule(), 255);

  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "Extract the files now?");
  EXPECT_EQ(window.boxes[0].caption, "Setup");
  EXPECT_TRUE(vek::runState.tempModeDeclined);
  EXPECT_EQ(window.installPosted, 0);
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  // The whole scratch tree is searched, so data.txt was extracted nowhere.
  for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
    EXPECT_NE(entry.path().filename(), "data.txt");
  }
}

TEST_F(StartFlowTest, TempModeWithoutTemporaryFolderExtractsNowhere) {
  // A temporary folder that does not exist: no "VekSFX" folder can be made.
  vek::platform::setEnvironment("TMPDIR", (scratch.root() / "missing").c_str());
  makeModule("TempMode", {storedFile("data.txt", "payload")});

  // No temporary folder means an empty destination, the "not accessible" box with empty quotes,
  // and exit code 1.
  EXPECT_EQ(runModule(), 1);

  EXPECT_EQ(window.destination, "");
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "\"\"\nfolder is not accessible");
  for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
    EXPECT_NE(entry.path().filename(), "data.txt");
  }
}

// ---- Destination and errors

TEST_F(StartFlowTest, InaccessibleDestinationShowsBoxAndEndsWithWarning) {
  fs::path dest = scratch.root() / "dest";
  placeProgram(dest, "post.sh", "echo ran > setup-ran.txt\n");
  makeModule("Setup=post.sh", {storedFile("app.txt", "application")});
  // A folder below a plain file can be neither created nor entered.
  writeWholeFile((scratch.root() / "plain").string(), "not a folder");
  // A path under a plain file, which can be neither created nor entered.
  fs::path blocked = scratch.root() / "plain" / "sub";
  chooseDestination(blocked);
  pressInstall();

  EXPECT_EQ(runModule(), 1);

  ASSERT_EQ(window.boxes.size(), 1u);
  // The box text is the quoted path, a line break, then "folder is not accessible".
  EXPECT_EQ(window.boxes[0].text, "\"" + blocked.string() + "\"\nfolder is not accessible");
  EXPECT_EQ(window.boxes[0].caption, "Error");
  EXPECT_EQ(window.boxes[0].icon, vek::boxIconExclamation);
  // The dialog ends with 0, one error is counted, the run exits with 1, and Setup does not run.
  EXPECT_EQ(window.endResults, (std::vector<int>{0}));
  EXPECT_EQ(vek::runState.errorCount, 1);
  waitForStartedPrograms();
  EXPECT_FALSE(fs::exists(dest / "setup-ran.txt"));
}

TEST_F(StartFlowTest, EmptyDestinationIsNotAccessible) {
  makeModule("", {storedFile("app.txt", "application")});
  chooseDestination("");
  pressInstall();
  // An empty destination gets the same box with empty quotes and exit code 1.
  EXPECT_EQ(runModule(), 1);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, "\"\"\nfolder is not accessible");
}

struct SummaryCase {
  const char* label;
  int32_t exitCode;
  const char* summary;  // the start of the box text
};

class StartFlowSummaryTest : public StartFlowTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(StartFlowSummaryTest, ErrorsKeepDialogOpenWithClose) {
  const SummaryCase& c = GetParam();
  fs::path dest = scratch.root() / "dest";
  placeProgram(dest, "post.sh", "echo ran > setup-ran.txt\n");
  std::vector<EntryFields> files = {storedFile("good.txt", "fine")};
  // The expected exit code decides which faulty entry is added next to the good file.
  if (c.exitCode == 3) files.push_back(corruptFile("bad.txt", "damaged"));
  if (c.exitCode == 9) {
    // "blocker" is a plain file in the destination, so no folder of that name can be made.
    writeWholeFile((dest / "blocker").string(), "in the way");
    files.push_back(storedFile("blocker\\inside.txt", "cannot be"));
  }
  if (c.exitCode == 1) {
    // An old format the module does not unpack.
    EntryFields unknown = storedFile("future.bin", "from the future");
    unknown.unpVer = 20;
    unknown.method = 0x33;
    files.push_back(unknown);
  }
  makeModule("Setup=post.sh", files);
  chooseDestination(dest);
  pressInstall();
  bool closePressed = false;
  // A third action, after the summary: "Install" now labelled "Close", pressed to end the dialog.
  window.events.push_back([&] {
    closePressed = true;
    flow.install();
  });

  int32_t code = runModule();

  EXPECT_EQ(code, c.exitCode);
  ASSERT_EQ(window.boxes.size(), 1u);
  // Only the start of the summary is compared; the box may go on with further text.
  EXPECT_EQ(window.boxes[0].text.rfind(c.summary, 0), 0u) << window.boxes[0].text;
  EXPECT_EQ(window.boxes[0].caption, "Error");
  EXPECT_EQ(window.installText, "Close");
  EXPECT_TRUE(vek::runState.finishedWithErrors);
  // Open after the summary until "Close" was pressed.
  EXPECT_TRUE(closePressed);
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  EXPECT_FALSE(window.errorLines().empty());
  // Files without errors are still extracted, but Setup is skipped after a run with errors.
  EXPECT_EQ(readFile(dest / "good.txt"), "fine");
  waitForStartedPrograms();
  EXPECT_FALSE(fs::exists(dest / "setup-ran.txt"));
}

const SummaryCase summaryCases[] = {
    {"CorruptFiles", 3, "Some installation files are corrupt."},
    {"FilesNotCreated", 9, "Some files could not be created."},
    {"OtherErrors", 1, "Errors encountered while performing the operation"},
};

INSTANTIATE_TEST_SUITE_P(ByExitCode, StartFlowSummaryTest, ::testing::ValuesIn(summaryCases),
                         [](const ::testing::TestParamInfo<SummaryCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(StartFlowTest, FullySilentRunWithErrorsStaysOpenWithClose) {
  // Fully silent with a corrupt file: extraction and the summary both happen inside initialise.
  makeModule("Silent=1\r\nPath=.\\out", {corruptFile("bad.txt", "damaged")});
  flow.initialise();
  // Errors keep the window open with "Close", instead of ending it as a clean silent run would.
  EXPECT_FALSE(window.ended);
  EXPECT_EQ(window.installText, "Close");
  ASSERT_EQ(window.boxes.size(), 1u);
  flow.install();
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
}

TEST_F(StartFlowTest, BrowseReplacesTheDestination) {
  makeModule("", {storedFile("app.txt", "application")});
  flow.initialise();
  window.browseAnswer = (scratch.root() / "chosen").string();
  flow.browse();
  EXPECT_EQ(window.browseTitles, (std::vector<std::string>{"Select destination folder"}));
  // A chosen folder replaces the destination.
  EXPECT_EQ(window.destination, (scratch.root() / "chosen").string());
  window.browseAnswer.clear();
  // An empty answer, as from a dismissed picker, keeps the previous destination.
  flow.browse();
  EXPECT_EQ(window.destination, (scratch.root() / "chosen").string());
}

// ---- The fatal stop's last look

TEST_F(StartFlowTest, FatalStopWithNothingToReadClosesByItself) {
  makeModule("", {storedFile("app.txt", "application")});
  flow.initialise();
  window.shownTexts.clear();
  // With no lines or text to read, the fatal stop shows the window, labels the button "Close" and
  // ends it with 1 by itself.
  flow.finishAfterFatal();
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.installText, "Close");
  EXPECT_EQ(vek::runState.cancelState, vek::cancelFinished);
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
  EXPECT_TRUE(vek::runState.fatalStop);
}

TEST_F(StartFlowTest, FatalStopWithLinesWaitsForTheUser) {
  makeModule("Title=x", {storedFile("app.txt", "application")});
  flow.initialise();
  // A line in the window gives the user something to read, so the fatal stop waits for the user.
  flow.showMessage("Read error in the file x", true);
  int handled = 0;
  window.events.push_back([&] { handled++; });  // painting, say
  window.events.push_back([&] {
    handled++;
    flow.install();  // "Close"
  });
  // Left in the queue: the wait ends with the dialog, so this third event must never run.
  window.events.push_back([&] { handled++; });  // never reached
  flow.finishAfterFatal();
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(vek::runState.cancelState, vek::cancelFinished);
  EXPECT_EQ(window.endResults, (std::vector<int>{1}));
}

TEST_F(StartFlowTest, FatalStopDuringExtractionEndsWithItsCodeAndShowsClose) {
  fs::path dest = scratch.root() / "dest";
  makeModule("Text=x", {storedFile("first.txt", "1"), storedFile("second.txt", "2")});
  chooseDestination(dest);
  pressInstall();
  // Cancel arrives after the run's first 100 ms: the engine's next check
  // makes it a fatal stop with code 255.
  static uint32_t now;
  // Reset on each run, because a static keeps its value across test runs.
  now = 0;
  vek::setTickSource([] { return now; });
  prompts.onPump = [&] {
    // Past the file's announcement: the data is on its way.
    if (vek::runState.extracting && !prompts.progress.empty() && vek::runState.cancelState == vek::cancelNone) {
      // Jumping the clock to 500 puts the cancel past the first 100 ms.
      now = 500;
      vek::runState.cancelState = vek::cancelRequested;
    }
  };
  // The button pressed in the fatal stop's last look.
  window.events.push_back([&] { flow.install(); });  // "Close" in the last look
  // The fatal stop ends the process, so the run happens in a child process that must exit with
  // 255, with output matching the fatal stop flag and a Close button.
  EXPECT_EXIT(runModule(), ::testing::ExitedWithCode(255), "fatalStop 1.*\\[button: Close\\]");
}

}  // namespace
}  // namespace vektest
