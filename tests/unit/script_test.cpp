// The script language: lines, names and values, environment references,
// fields and their quote rules, text blocks, and which command acts in
// which phase with which value.
#include "shell/script.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "recording_prompts.h"
#include "recording_window.h"
#include "scratch_folder.h"
#include "shell/post_actions.h"
#include "shell/shell_state.h"
#include "startup/run_state.h"

namespace vektest {
namespace {

using vek::ScriptPhase;

// One line as readScriptLine cuts it. hadEquals tells "Name" from "Name=", which both give an
// empty value.
struct ReadLine {
  std::string name;
  std::string value;
  bool hadEquals;
};

// Calls readScriptLine with each returned position until it returns nullptr. The same hadEquals
// variable is passed to every call, and its value is copied after each one.
std::vector<ReadLine> readAllLines(const std::string& text) {
  std::vector<ReadLine> lines;
  // Buffers of scriptLineCapacity. The long-line test expects values to be cut to capacity - 1
  // characters, which leaves room for the terminator.
  std::vector<char> name(vek::scriptLineCapacity), value(vek::scriptLineCapacity);
  const char* position = text.c_str();
  bool hadEquals = false;
  while ((position = vek::readScriptLine(position, name.data(), value.data(), &hadEquals)) != nullptr) {
    lines.push_back({name.data(), value.data(), hadEquals});
  }
  return lines;
}

// Always returns scriptFieldCount entries. Each call starts where the last one stopped, and
// splitting carries on past the last field; the cases expect those fields to be empty.
std::vector<std::string> splitAllFields(const std::string& value) {
  std::vector<std::string> fields;
  std::vector<char> field(vek::scriptLineCapacity);
  const char* position = value.c_str();
  for (int i = 0; i < vek::scriptFieldCount; i++) {
    position = vek::splitScriptField(position, field.data());
    fields.push_back(field.data());
  }
  return fields;
}

// readTextBlock hands back a buffer that is released through the platform layer once its text has
// been copied.
std::string textBlock(const std::string& text) {
  char* block = vek::readTextBlock(text.c_str());
  std::string result = block;
  vek::platform::release(block);
  return result;
}

// ---- Lines, names and values

struct LineCase {
  const char* label;
  std::string text;
  std::vector<ReadLine> expected;
};

class ScriptLineTest : public ::testing::TestWithParam<LineCase> {};

// Compares name, value and hadEquals for each line, after the line count has matched.
TEST_P(ScriptLineTest, CutsLinesNamesAndValues) {
  const LineCase& c = GetParam();
  std::vector<ReadLine> lines = readAllLines(c.text);
  ASSERT_EQ(lines.size(), c.expected.size());
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].name, c.expected[i].name) << "line " << i;
    EXPECT_EQ(lines[i].value, c.expected[i].value) << "line " << i;
    EXPECT_EQ(lines[i].hadEquals, c.expected[i].hadEquals) << "line " << i;
  }
}

// A lone carriage return also ends a line. Empty lines still count, with an empty name and no '='.
// Only the first '=' splits the line, and no blanks are trimmed. Empty text gives no line at all,
// since the first call already returns nullptr.
const LineCase lineCases[] = {
    {"CrLf", "Title=A\r\nSilent=1\r\n", {{"Title", "A", true}, {"Silent", "1", true}}},
    {"LineFeeds", "Title=A\nSilent=1\n", {{"Title", "A", true}, {"Silent", "1", true}}},
    {"LastLineWithoutBreak", "Title=A\r\nPath=C:\\x", {{"Title", "A", true}, {"Path", "C:\\x", true}}},
    {"LoneCarriageReturnKeepsNextLine", "Title=A\rSilent=1", {{"Title", "A", true}, {"Silent", "1", true}}},
    {"EmptyLinesCount", "\r\n\r\nText", {{"", "", false}, {"", "", false}, {"Text", "", false}}},
    {"EmptyTextHasNoLine", "", {}},
    {"LaterEqualsBelongToValue", "Setup=run.exe a=b", {{"Setup", "run.exe a=b", true}}},
    {"NothingTrimmed", " Silent=1\r\nSilent =1\r\nTitle= x ",
     {{" Silent", "1", true}, {"Silent ", "1", true}, {"Title", " x ", true}}},
    {"EmptyValueAfterEquals", "Overwrite=", {{"Overwrite", "", true}}},
    {"BracesAreNames", "{\r\n}", {{"{", "", false}, {"}", "", false}}},
};

INSTANTIATE_TEST_SUITE_P(Lines, ScriptLineTest, ::testing::ValuesIn(lineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// The 6000 'x' are more than one buffer holds. The value is cut to capacity - 1, and the rest of
// that line is skipped, so the next read finds "Silent" and not leftover 'x'.
TEST(ScriptLineLimits, LongLineIsCutAndTheNextLineStillRead) {
  std::string text = "Title=" + std::string(6000, 'x') + "\r\nSilent=1";
  std::vector<ReadLine> lines = readAllLines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value, std::string(6000, 'x').substr(0, vek::scriptLineCapacity - 1));
  EXPECT_EQ(lines[1].name, "Silent");
}

// With no value buffer and no hadEquals, the whole line goes to the name: no split at '=' and no
// expansion of the reference. The variable is removed again at the end.
TEST(ScriptLineLimits, WithoutValueTheWholeLineIsTheNameUnexpanded) {
  vek::platform::setEnvironment("VEKTEST_WORD", "expanded");
  std::string text = "Title=%VEKTEST_WORD%";
  std::vector<char> name(vek::scriptLineCapacity);
  const char* next = vek::readScriptLine(text.c_str(), name.data(), nullptr, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(name.data(), "Title=%VEKTEST_WORD%");
  vek::platform::setEnvironment("VEKTEST_WORD", nullptr);
}

// ---- Environment references

struct ExpansionCase {
  const char* label;
  const char* value;
  const char* expected;
};

// Gives every case known values. VEKTEST_UNSET is removed so that references to it stay as
// written.
class ScriptExpansionTest : public ::testing::TestWithParam<ExpansionCase> {
 protected:
  void SetUp() override {
    // The old TEMP is copied into savedTemp_ before TEMP is changed. TearDown then restores it, or
    // removes it if it was unset.
    const char* temp = getenv("TEMP");
    hadTemp_ = temp != nullptr;
    savedTemp_ = hadTemp_ ? temp : "";
    vek::platform::setEnvironment("TEMP", "/var/tmp/vek");
    vek::platform::setEnvironment("VEKTEST_A", "alpha");
    vek::platform::setEnvironment("VEKTEST_B", "beta");
    vek::platform::setEnvironment("VEKTEST_UNSET", nullptr);
  }
  // VEKTEST_UNSET was removed in SetUp and needs nothing here.
  void TearDown() override {
    vek::platform::setEnvironment("TEMP", hadTemp_ ? savedTemp_.c_str() : nullptr);
    vek::platform::setEnvironment("VEKTEST_A", nullptr);
    vek::platform::setEnvironment("VEKTEST_B", nullptr);
  }

 private:
  std::string savedTemp_;
  bool hadTemp_ = false;
};

// Each value goes through a "Path=" line, since references are expanded in the values of lines.
TEST_P(ScriptExpansionTest, ExpandsValuesOfLines) {
  const ExpansionCase& c = GetParam();
  std::vector<ReadLine> lines = readAllLines(std::string("Path=") + c.value);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, c.expected);
}

// Trace of "Temp": %TEMP% becomes /var/tmp/vek and the backslash after it is kept, giving
// "/var/tmp/vek\app". In "UnsetThenSet" the unset reference stays whole, then %VEKTEST_A% expands
// to alpha. "%%" counts as a reference with an empty name and is also left as written.
const ExpansionCase expansionCases[] = {
    {"Temp", "%TEMP%\\app", "/var/tmp/vek\\app"},
    {"TwoInARow", "%VEKTEST_A%%VEKTEST_B%", "alphabeta"},
    {"BetweenText", "x%VEKTEST_A%y", "xalphay"},
    {"UnsetStaysAsWritten", "%VEKTEST_UNSET%\\app", "%VEKTEST_UNSET%\\app"},
    {"LonePercentStays", "100% sure", "100% sure"},
    {"TrailingPercentStays", "done%", "done%"},
    {"DoublePercentStays", "a%%b", "a%%b"},
    {"DoublePercentIsAnEmptyName", "%%VEKTEST_A%", "%%VEKTEST_A%"},
    // The unset reference is passed over whole, so its closing '%' opens nothing.
    {"UnsetThenText", "%VEKTEST_UNSET%VEKTEST_A%", "%VEKTEST_UNSET%VEKTEST_A%"},
    {"UnsetThenSet", "%VEKTEST_UNSET%%VEKTEST_A%", "%VEKTEST_UNSET%alpha"},
};

INSTANTIATE_TEST_SUITE_P(References, ScriptExpansionTest, ::testing::ValuesIn(expansionCases),
                         [](const ::testing::TestParamInfo<ExpansionCase>& info) {
                           return std::string(info.param.label);
                         });

// Two 3000-character expansions make 6000 characters. The value is cut at capacity - 1 rather than
// dropping the second expansion.
TEST(ScriptExpansionLimits, LongExpansionIsCutInsideTheBuffer) {
  std::string big(3000, 'v');
  vek::platform::setEnvironment("VEKTEST_BIG", big.c_str());
  std::vector<ReadLine> lines = readAllLines("Path=%VEKTEST_BIG%%VEKTEST_BIG%");
  vek::platform::setEnvironment("VEKTEST_BIG", nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, std::string(vek::scriptLineCapacity - 1, 'v'));
}

// ---- Fields

struct FieldCase {
  const char* label;
  std::string value;
  std::vector<std::string> expected;  // the leading fields; the rest must be empty
};

class ScriptFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Expected fields are padded with empty strings so the whole vector can be compared.
// "SevenFieldsKeepSix" relies on scriptFieldCount being six.
TEST_P(ScriptFieldTest, SplitsSixFields) {
  const FieldCase& c = GetParam();
  std::vector<std::string> fields = splitAllFields(c.value);
  std::vector<std::string> expected = c.expected;
  expected.resize(vek::scriptFieldCount);
  EXPECT_EQ(fields, expected);
}

const FieldCase fieldCases[] = {
    {"QuotedCommaStaysInField", "\"a,b\",c", {"a,b", "c"}},
    {"BlanksAfterCommaSkipped", "D, \t program.exe ,,My program", {"D", "program.exe ", "", "My program"}},
    {"DoubledQuoteInsideQuotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
    {"DoubledQuoteOutsideQuotes", "a\"\"b", {"a\"b"}},
    {"TwoQuotesAloneAreOneEmptyField", "\"\"", {""}},
    {"EmptyQuotedFieldBeforeComma", "\"\",second", {"", "second"}},
    {"UnpartneredQuoteIsOrdinary", "5\" disk,b", {"5\" disk", "b"}},
    {"QuoteOpensWhenAPartnerComesLater", "a\"b,c\"d", {"ab,cd"}},
    {"EmptyValueGivesEmptyFields", "", {}},
    {"SevenFieldsKeepSix", "1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
    {"TrailingCommaGivesEmptyField", "a,", {"a", ""}},
};

INSTANTIATE_TEST_SUITE_P(Quotes, ScriptFieldTest, ::testing::ValuesIn(fieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.label); });

// ---- Text blocks and unescaping

struct BlockCase {
  const char* label;
  std::string lines;
  std::string expected;
};

class ScriptTextBlockTest : public ::testing::TestWithParam<BlockCase> {};

// Compares the block after textBlock has copied and released it.
TEST_P(ScriptTextBlockTest, CollectsTheBlock) {
  const BlockCase& c = GetParam();
  EXPECT_EQ(textBlock(c.lines), c.expected);
}

// Trailing spaces are trimmed but tabs are not. Every kept line ends in CRLF, including the last
// line of text without a break. The block stops at a line starting with '}', even when text
// follows it. Only '{' lines before the content are skipped.
const BlockCase blockCases[] = {
    {"BracesAndTrailingBlanks", "{\r\nHello  \r\nworld\r\n}\r\nTitle=x", "Hello\r\nworld\r\n"},
    {"WithoutOpeningBrace", "Hello\r\n}\r\n", "Hello\r\n"},
    {"WithoutClosingBraceRunsToTheEnd", "{\r\nHello\r\nTitle=x", "Hello\r\nTitle=x\r\n"},
    {"OnlyLeadingBracesSkipped", "{\r\n{ two\r\nHi\r\n{ kept\r\n}", "Hi\r\n{ kept\r\n"},
    {"TabsAreNotTrimmed", "a\t \r\n}", "a\t\r\n"},
    {"BlankLineInside", "{\r\none\r\n\r\ntwo\r\n}", "one\r\n\r\ntwo\r\n"},
    {"ClosingBraceWithTextEnds", "one\r\n} the end\r\ntwo", "one\r\n"},
    {"EmptyBlock", "{\r\n}", ""},
    {"NoExpansionInBlocks", "%PATH%\r\n}", "%PATH%\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, ScriptTextBlockTest, ::testing::ValuesIn(blockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.label); });

// 40 lines of 2002 bytes make 80080 bytes, more than the block holds. The block stops at
// textBlockCapacity - 1 bytes, and its first line is still whole.
TEST(ScriptTextBlockLimits, BlockStopsAtItsCapacity) {
  std::string lines;
  for (int i = 0; i < 40; i++) lines += std::string(2000, 'a' + i % 26) + "\r\n";
  std::string block = textBlock(lines);
  EXPECT_EQ(block.size(), vek::textBlockCapacity - 1);
  EXPECT_EQ(block.substr(0, 2002), std::string(2000, 'a') + "\r\n");
}

TEST(ScriptUnescape, TurnsEscapesIntoCharacters) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"one\\ntwo", "one\ntwo"}, {"C:\\\\dir", "C:\\dir"}, {"keep \\t and \\x", "keep \\t and \\x"},
      {"\\\\n", "\\n"},          {"end\\", "end\\"},      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // unescapeMessageText edits in place, so it gets a writable copy that ends in a terminator.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    vek::unescapeMessageText(buffer.data());
    EXPECT_STREQ(buffer.data(), c.out) << c.in;
  }
}

// ---- runScript: commands, values and phases

class ScriptRunTest : public RunStateTest {
 protected:
  // The base setup runs first and installs the recording prompts. The working folder becomes
  // scratch/dest so relative names in scripts resolve there. TMPDIR points at the scratch root,
  // where the TempMode tests look for new folders.
  void SetUp() override {
    RunStateTest::SetUp();
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::create_directory(scratch.root() / "dest");
    std::filesystem::current_path(scratch.root() / "dest");
    // Temporary folders of "TempMode" go below the scratch folder.
    const char* tmp = getenv("TMPDIR");
    savedTmp_ = tmp != nullptr ? tmp : "";
    hadTmp_ = tmp != nullptr;
    vek::platform::setEnvironment("TMPDIR", scratch.root().c_str());
  }
  // The temp folder is removed and the working folder restored before the scratch member is
  // destroyed. Texts are released before RunStateTest::TearDown copies the saved run state back.
  void TearDown() override {
    vek::removeTempFolder();
    std::filesystem::current_path(savedFolder_);
    vek::platform::setEnvironment("TMPDIR", hadTmp_ ? savedTmp_.c_str() : nullptr);
    vek::releaseDisplayText();
    vek::releaseLicenseText();
    RunStateTest::TearDown();
  }

  void run(const std::string& script, ScriptPhase phase) { vek::runScript(&window, script.c_str(), phase); }

  std::string dest(const std::string& relative) const { return (scratch.root() / "dest" / relative).string(); }

  ScratchFolder scratch;
  RecordingWindow window;

 private:
  std::filesystem::path savedFolder_;
  std::string savedTmp_;
  bool hadTmp_ = false;
};

// Names match without regard to case, but whole: " Silent", "Silent " and "Silently" leave the
// mode at 0, which is reset before each script.
TEST_F(ScriptRunTest, NamesCompareWithoutCaseButWhole) {
  struct {
    const char* script;
    int32_t mode;
  } cases[] = {
      {"silent=3", 3}, {"SILENT=4", 4}, {"Silent=5", 5}, {" Silent=6", 0}, {"Silent =7", 0}, {"Silently=8", 0},
  };
  for (const auto& c : cases) {
    vek::runState.silentMode = 0;
    run(c.script, vek::PhaseDialog);
    EXPECT_EQ(vek::runState.silentMode, c.mode) << c.script;
  }
}

// A bare "Silent" or a non-number gives 2; 9 is kept and 17 becomes 1. Silent=0 clears a 2 but
// leaves a 1. A mode set on the command line is not changed by the script.
TEST_F(ScriptRunTest, SilentValues) {
  struct {
    const char* script;
    int32_t before;
    bool fromCommandLine;
    int32_t after;
  } cases[] = {
      {"Silent", 0, false, 2},    {"Silent=yes", 0, false, 2}, {"Silent=0", 2, false, 0},
      {"Silent=17", 0, false, 1}, {"Silent=9", 0, false, 9},   {"Silent=2", 1, true, 1},
      {"Silent=0", 1, false, 1},
  };
  for (const auto& c : cases) {
    vek::runState.silentMode = c.before;
    vek::runState.silentFromCommandLine = c.fromCommandLine;
    run(c.script, vek::PhaseInit);
    EXPECT_EQ(vek::runState.silentMode, c.after) << c.script << " from " << c.before;
  }
}

// A bare "Overwrite" or 1 sets overwriteAll and clears skipExisting; 0 clears both; 2 sets
// skipExisting and clears overwriteAll. "x" leaves both as they were, and "yes" with both false
// leaves them false.
TEST_F(ScriptRunTest, OverwriteValues) {
  struct {
    const char* script;
    bool allBefore, skipBefore;
    bool allAfter, skipAfter;
  } cases[] = {
      {"Overwrite", false, true, true, false},   {"Overwrite=0", true, false, false, false},
      {"Overwrite=1", false, true, true, false}, {"Overwrite=2", true, false, false, true},
      {"Overwrite=x", true, false, true, false}, {"Overwrite=x", false, true, false, true},
      {"Overwrite=yes", false, false, false, false},
  };
  for (const auto& c : cases) {
    vek::runState.overwriteAll = c.allBefore;
    vek::runState.skipExisting = c.skipBefore;
    run(c.script, vek::PhaseSetup);
    EXPECT_EQ(vek::runState.overwriteAll, c.allAfter) << c.script;
    EXPECT_EQ(vek::runState.skipExisting, c.skipAfter) << c.script;
  }
}

// Each Text= line adds a piece, and pieces are joined with "<br>".
TEST_F(ScriptRunTest, TextPiecesJoinWithLineBreakTags) {
  run("Text=first\r\nText=second", vek::PhaseDialog);
  ASSERT_NE(vek::runState.displayText, nullptr);
  EXPECT_STREQ(vek::runState.displayText, "first<br>second");
}

// A bare "Text" reads the block below it. The block's lines are also run as commands, so
// "Title=Welcome" sets the caption and still stays in the text. Trailing blanks are trimmed.
TEST_F(ScriptRunTest, TextBlockLinesAreAlsoCommands) {
  run("Text\r\n{\r\nHello  \r\nTitle=Welcome\r\n}\r\n", vek::PhaseDialog);
  ASSERT_NE(vek::runState.displayText, nullptr);
  EXPECT_STREQ(vek::runState.displayText, "Hello\r\nTitle=Welcome\r\n");
  EXPECT_EQ(window.caption, "Welcome");
}

// An unset reference stays literal, and an empty "Title=" still calls setCaption with "".
TEST_F(ScriptRunTest, TitleIsSetAlsoWhenEmpty) {
  run("Title=Setup of %VEKTEST_NONE%\r\nTitle=", vek::PhaseDialog);
  EXPECT_EQ(window.captions, (std::vector<std::string>{"Setup of %VEKTEST_NONE%", ""}));
}

// "License=value" sets the caption and takes the block as the license text. A bare "License"
// leaves the caption alone but still replaces the text.
TEST_F(ScriptRunTest, LicenseCaptionAndBlock) {
  run("License=Terms of use\r\n{\r\nYou agree.\r\n}", vek::PhaseLicense);
  EXPECT_EQ(window.caption, "Terms of use");
  ASSERT_NE(vek::runState.licenseText, nullptr);
  EXPECT_STREQ(vek::runState.licenseText, "You agree.\r\n");

  window.captions.clear();
  run("License\r\n{\r\nOther terms\r\n}", vek::PhaseLicense);
  EXPECT_TRUE(window.captions.empty());
  EXPECT_STREQ(vek::runState.licenseText, "Other terms\r\n");
}

// Each command against every phase: what a run can see of it.
TEST_F(ScriptRunTest, CommandsActOnlyInTheirPhases) {
  // All eight phases; the loop over 0 to 7 further down relies on these being the values 0 to 7.
  const ScriptPhase phases[] = {vek::PhaseDialog,  vek::PhaseTempFolder, vek::PhaseBeforeExtract,
                                vek::PhaseLicense, vek::PhaseSetup,      vek::PhasePresetup,
                                vek::PhaseAfterExtract, vek::PhaseInit};
  // prepare runs before each run, and acted reports whether that run had its visible effect.
  struct Observation {
    const char* script;
    ScriptPhase actsIn;
    std::function<void()> prepare;
    std::function<bool()> acted;
  };
  // The script names the file relatively, and the name resolves against the scratch/dest working
  // folder. "Path=.\target" is expected to give the destination "target", without the leading
  // ".\".
  std::string doomed = dest("doomed.txt");
  Observation observations[] = {
      {"Title=Caption", vek::PhaseDialog, [] {}, [&] { return !window.captions.empty(); }},
      {"Text=Hello", vek::PhaseDialog, [] {}, [] { return vek::runState.displayText != nullptr; }},
      {"License\r\n{\r\nterms\r\n}", vek::PhaseLicense, [] {}, [] { return vek::runState.licenseText != nullptr; }},
      {"SavePath", vek::PhaseInit, [] {}, [] { return vek::runState.savePath; }},
      {"TempMode", vek::PhaseInit, [] {}, [] { return vek::runState.tempMode; }},
      {"Delete=doomed.txt", vek::PhaseBeforeExtract, [&] { writeWholeFile(doomed, "x"); },
       [&] { return !std::filesystem::exists(doomed); }},
      {"Path=.\\target", vek::PhaseDialog, [] {}, [&] { return window.destination == "target"; }},
  };
  // Everything the observations look at is reset before each run, so an effect from an earlier
  // phase cannot count. prepare rewrites the doomed file each time, so its absence shows only this
  // run's Delete.
  for (const Observation& o : observations) {
    for (ScriptPhase phase : phases) {
      vek::releaseDisplayText();
      vek::releaseLicenseText();
      vek::runState.savePath = false;
      vek::runState.tempMode = false;
      window.captions.clear();
      window.destination.clear();
      o.prepare();
      run(o.script, phase);
      EXPECT_EQ(o.acted(), phase == o.actsIn) << o.script << " in phase " << static_cast<int>(phase);
    }
  }
}

// The int is cast to each phase in turn; only the Silent and Overwrite effects are checked.
TEST_F(ScriptRunTest, SilentAndOverwriteActInEveryPhase) {
  for (int phase = 0; phase <= 7; phase++) {
    vek::runState.silentMode = 0;
    vek::runState.overwriteAll = false;
    vek::runState.skipExisting = false;
    run("Silent=4\r\nOverwrite=2", static_cast<ScriptPhase>(phase));
    EXPECT_EQ(vek::runState.silentMode, 4) << phase;
    EXPECT_TRUE(vek::runState.skipExisting) << phase;
  }
}

// In the init phase, TempMode raises a mode of 0 to 2 but leaves 5 as it was. In the dialog phase
// only Silent=0 acts, so the mode falls back to 0.
TEST_F(ScriptRunTest, TempModeRaisesSilentModeOnlyFromZero) {
  run("TempMode", vek::PhaseInit);
  EXPECT_EQ(vek::runState.silentMode, 2);
  vek::runState.silentMode = 5;
  run("TempMode", vek::PhaseInit);
  EXPECT_EQ(vek::runState.silentMode, 5);
  // A later Silent=0 of another phase undoes it.
  run("TempMode\r\nSilent=0", vek::PhaseDialog);
  EXPECT_EQ(vek::runState.silentMode, 0);
}

struct QuestionCase {
  const char* label;
  const char* line;
  const char* question;
  const char* caption;
};

class ScriptTempModeQuestionTest : public ScriptRunTest, public ::testing::WithParamInterface<QuestionCase> {};

// In the temp-folder phase a Yes/No question box is shown, and the window's default answer is Yes.
// The destination then becomes a new folder directly under TMPDIR whose name begins "VekSFX";
// TearDown removes it.
TEST_P(ScriptTempModeQuestionTest, AsksWithQuestionAndCaption) {
  const QuestionCase& c = GetParam();
  run(c.line, vek::PhaseTempFolder);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].text, c.question);
  EXPECT_EQ(window.boxes[0].caption, c.caption);
  EXPECT_EQ(window.boxes[0].buttons, vek::boxYesNo);
  EXPECT_EQ(window.boxes[0].icon, vek::boxIconQuestion);
  // Yes: the run goes on into the chosen folder.
  EXPECT_FALSE(window.ended);
  EXPECT_EQ(vek::runState.cancelState, vek::cancelNone);
  EXPECT_EQ(std::filesystem::path(window.destination).parent_path(), scratch.root());
  EXPECT_EQ(std::filesystem::path(window.destination).filename().string().substr(0, 6), "VekSFX");
}

// When the value has a comma, the fields decide, and the '@' stays inside the question. Without a
// comma, '@' splits question from caption. \n in the question becomes a line break.
const QuestionCase questionCases[] = {
    {"AtSignGivesCaption", "TempMode=Extract now?@Setup", "Extract now?", "Setup"},
    {"FieldsGiveCaption", "TempMode=Extract now?,Setup", "Extract now?", "Setup"},
    {"QuotedFieldKeepsComma", "TempMode=\"Ready, steady?\",Go", "Ready, steady?", "Go"},
    {"CommaWinsOverAtSign", "TempMode=mail me@home?,Ask", "mail me@home?", "Ask"},
    {"NoCaption", "TempMode=Extract now?", "Extract now?", ""},
    {"LineBreakEscape", "TempMode=First line\\nSecond line@Two lines", "First line\nSecond line", "Two lines"},
};

INSTANTIATE_TEST_SUITE_P(Forms, ScriptTempModeQuestionTest, ::testing::ValuesIn(questionCases),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                           return std::string(info.param.label);
                         });

// Both No and boxNoAnswer decline: the run is marked declined and cancelled, and the dialog ends
// with 1. Each round resets the checked state first and calls removeTempFolder afterwards.
TEST_F(ScriptRunTest, TempModeQuestionDeclinedStopsTheRun) {
  for (vek::BoxAnswer answer : {vek::boxAnswerNo, vek::boxNoAnswer}) {
    vek::runState.cancelState = vek::cancelNone;
    vek::runState.tempModeDeclined = false;
    window.ended = false;
    window.endResults.clear();
    window.yesNoAnswer = answer;
    run("TempMode=Extract now?", vek::PhaseTempFolder);
    EXPECT_TRUE(vek::runState.tempModeDeclined);
    EXPECT_EQ(vek::runState.cancelState, vek::cancelRequested);
    EXPECT_EQ(window.endResults, (std::vector<int>{1}));
    vek::removeTempFolder();
  }
}

// A mode silent from the command line, or a TempMode with no question, shows no box, but a
// destination is still chosen in both runs.
TEST_F(ScriptRunTest, TempModeAsksNothingWhenSilentFromCommandLineOrWithoutQuestion) {
  vek::runState.silentFromCommandLine = true;
  run("TempMode=Extract now?", vek::PhaseTempFolder);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_FALSE(window.destination.empty());
  vek::removeTempFolder();

  vek::runState.silentFromCommandLine = false;
  window.destination.clear();
  run("TempMode", vek::PhaseTempFolder);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_FALSE(window.destination.empty());
}

// ExtSign, ';' lines and free text change nothing that is watched here.
TEST_F(ScriptRunTest, ExtSignAndUnknownLinesDoNothing) {
  run("ExtSign=anything\r\n; a comment\r\nTitle\r\nfree text", vek::PhaseDialog);
  // "Title" without a value still sets the (empty) caption; nothing else acts.
  EXPECT_EQ(window.captions, (std::vector<std::string>{""}));
  EXPECT_EQ(vek::runState.displayText, nullptr);
  EXPECT_TRUE(window.boxes.empty());
}

// The last line is run even without a line break after it.
TEST_F(ScriptRunTest, LastLineWithoutBreakActs) {
  run("Text=a\r\nTitle=Last", vek::PhaseDialog);
  EXPECT_EQ(window.caption, "Last");
}

// With no script, or with no window, nothing is recorded; the second call has no window to record
// on and only has to return.
TEST_F(ScriptRunTest, NullScriptDoesNothing) {
  vek::runScript(&window, nullptr, vek::PhaseDialog);
  vek::runScript(nullptr, "Title=x", vek::PhaseDialog);
  EXPECT_TRUE(window.captions.empty());
}

}  // namespace
}  // namespace vektest
