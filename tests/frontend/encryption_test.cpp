// Encrypted archives end to end, as a user meets them: self-extracting
// files made with `vekpack a -p` (file data) or `-hp` (headers, names and
// the comment as well), in both format versions, stored and packed, solid
// and not, then extracted, tested, listed and read by vekpack and by the
// Linux module on a terminal. The checks are files and bytes on disk, exit
// codes, message lines and what the terminal shows; a password must never
// appear in any of them.
//
// Most passwords here are longer than 32 characters: only then do the two
// format versions derive different keys, so only then does a round trip
// prove that the packer and the reader agree on the version's key mode.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "archive/archive_reader.h"
#include "common/text.h"
#include "program_runner.h"
#include "startup/run_state.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;

const char scriptText[] = "Title=Encrypted Test\n";
const char wrongPassword[] = "not the password at all";

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
  return count;
}

// A folder "app" with text that packs well, a second file in a subfolder and
// a few random bytes, and the script; the programs run inside the folder.
class EncryptedWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string first, second;
    for (int i = 0; i < 300; i++) first += "line " + std::to_string(i) + " of the first file\n";
    for (int i = 0; i < 200; i++) second += "entry " + std::to_string(i * 7) + " in the second file\n";
    std::mt19937 random(20261215);
    std::string noise(97, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    contents_ = {{"app/a.txt", first}, {"app/sub/b.txt", second}, {"app/c.bin", noise}};
    for (const auto& [name, content] : contents_) {
      fs::create_directories(fs::path(scratch_.path("src/" + name)).parent_path());
      writeWholeFile(scratch_.path("src/" + name), content);
    }
    writeWholeFile(scratch_.path("script.txt"), scriptText);
  }

  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch_.root().string());
  }
  // "setup": the module with the archive of src/app behind it.
  void makeSetup(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"a", "--sfx=" + moduleProgram, "-z", "script.txt"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"setup", "src/app"});
    ProgramResult made = vekpack(arguments);
    ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  }
  std::string path(const std::string& relative) const { return scratch_.path(relative); }

  // Every file of the tree, byte for byte, below folder; "" when all agree.
  std::string compareWith(const std::string& folder) const {
    std::string differences;
    for (const auto& [name, content] : contents_) {
      std::string file = path(folder + "/" + name);
      if (!fs::exists(file)) {
        differences += name + " is missing\n";
      } else if (readWholeFile(file) != content) {
        differences += name + " differs\n";
      }
    }
    return differences;
  }
  // How many of the tree's files exist below folder.
  int filesBelow(const std::string& folder) const {
    int count = 0;
    for (const auto& entry : contents_) count += fs::exists(path(folder + "/" + entry.first)) ? 1 : 0;
    return count;
  }
  const std::string& content(size_t index) const { return contents_[index].second; }

  ScratchFolder scratch_;

 private:
  std::vector<std::pair<std::string, std::string>> contents_;
};

// ---- Round trips in every combination that matters

struct RoundTripCase {
  const char* name;
  const char* formatVersion;  // "29" or "36"
  const char* level;          // "-m0" stores, "-m3" packs
  bool solid;
  bool headers;               // -hp: headers and comment encrypted too
  const char* password;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class EncryptedRoundTrip : public EncryptedWorkspace, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(EncryptedRoundTrip, RightPasswordRestoresWrongOneRestoresNothing) {
  const RoundTripCase& c = GetParam();
  const std::string right = c.password;
  const std::string option = c.headers ? "-hp" : "-p";
  std::vector<std::string> options = {"--format-version", c.formatVersion, c.level, option + right};
  if (c.solid) options.push_back("-s");
  makeSetup(options);

  // Nothing readable is left in the file: no data, and with -hp no names
  // and no comment either.
  const std::string bytes = readWholeFile(path("setup"));
  EXPECT_EQ(bytes.find("of the first file"), std::string::npos);
  EXPECT_EQ(bytes.find("in the second file"), std::string::npos);
  EXPECT_EQ(bytes.find(content(2)), std::string::npos);
  EXPECT_EQ(bytes.find(right), std::string::npos);
  EXPECT_EQ(bytes.find("a.txt") == std::string::npos, c.headers);
  EXPECT_EQ(bytes.find("Encrypted Test") == std::string::npos, c.headers);

  // The listing names the method with the format version, and every file is encrypted.
  ProgramResult listed = vekpack({"l", "-p" + right, "setup"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string method = std::string(c.level) == "-m0" ? "stored" : std::string("m3/") + c.formatVersion;
  EXPECT_TRUE(std::regex_search(listed.output, std::regex(method + R"(\s+ES?\s+app/sub/b\.txt)"))) << listed.output;
  EXPECT_EQ(countOf(listed.output, std::string(" ") + (c.solid ? "ES" : "E") + " "), c.solid ? 2u : 3u)
      << listed.output;

  ProgramResult extracted = vekpack({"x", "-p" + right, "setup", "right"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareWith("right"), "");
  ProgramResult tested = vekpack({"t", "-p" + right, "setup"});
  EXPECT_EQ(tested.exitCode, 0) << tested.errors;
  EXPECT_NE(tested.output.find("All OK"), std::string::npos) << tested.output;
  ProgramResult comment = vekpack({"c", "-p" + right, "setup"});
  EXPECT_EQ(comment.exitCode, 0) << comment.errors;
  EXPECT_EQ(comment.output, scriptText);

  // A wrong password: nothing of the tree is left on disk.
  ProgramResult wrong = vekpack({"x", std::string("-p") + wrongPassword, "setup", "wrong"});
  EXPECT_EQ(wrong.exitCode, 3);
  EXPECT_EQ(filesBelow("wrong"), 0);
  if (c.headers) {
    // The first encrypted header fails its check, named by the archive.
    EXPECT_EQ(wrong.errors, "ERROR: CRC failed in the encrypted file " + path("setup") + " (wrong password ?)\n");
  } else {
    // Each file fails, is deleted, and the next one is tried with the same password.
    for (const char* name : {"app/a.txt", "app/sub/b.txt", "app/c.bin"}) {
      EXPECT_NE(wrong.errors.find(std::string("ERROR: CRC failed in the encrypted file ") + name +
                                  " (wrong password ?)\n"),
                std::string::npos)
          << name << "\n" << wrong.errors;
    }
    EXPECT_EQ(countOf(wrong.errors, "ERROR: "), 3u) << wrong.errors;
  }
  // The comment is encrypted only along with the headers.
  ProgramResult wrongComment = vekpack({"c", std::string("-p") + wrongPassword, "setup"});
  EXPECT_EQ(wrongComment.output, c.headers ? "" : scriptText);
  if (c.headers) {
    EXPECT_EQ(wrongComment.exitCode, 3);
  }

  for (const ProgramResult* result : {&listed, &extracted, &tested, &comment, &wrong, &wrongComment}) {
    EXPECT_EQ((result->output + result->errors).find(right), std::string::npos) << "a password was shown";
    EXPECT_EQ((result->output + result->errors).find(wrongPassword), std::string::npos) << "a password was shown";
  }

  // The module asks once on its terminal and extracts into the current folder.
  fs::create_directories(path("run"));
  TerminalSession session(path("setup"), {"/s"}, path("run"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("Password for ")) << session.transcript();
  session.type(right + "\n");
  EXPECT_EQ(session.finish(), 0) << session.transcript();
  EXPECT_EQ(compareWith("run"), "");
  EXPECT_EQ(countOf(session.transcript(), "Password for "), 1u) << session.transcript();
  EXPECT_EQ(session.transcript().find(right), std::string::npos) << "the password was echoed";
}

const char longPassword29[] = "Gr\xC3\xBC\xC3\x9F" "e aus dem Archiv, Version neunundzwanzig";
const char longPassword36[] = "a passphrase of more than thirty-two characters";

const RoundTripCase roundTripCases[] = {
    {"FilesStoredVersion36", "36", "-m0", false, false, "correct horse"},
    {"FilesPackedSolidVersion29", "29", "-m3", true, false, longPassword29},
    {"FilesPackedVersion36", "36", "-m3", false, false, longPassword36},
    {"HeadersPackedSolidVersion36", "36", "-m3", true, true, longPassword36},
    {"HeadersStoredVersion29", "29", "-m0", false, true, longPassword29},
    {"HeadersPackedVersion29", "29", "-m3", false, true, longPassword29},
};

INSTANTIATE_TEST_SUITE_P(Archives, EncryptedRoundTrip, ::testing::ValuesIn(roundTripCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// ---- The password question at extraction: wrong, empty, cancelled

struct PromptCase {
  const char* name;
  bool module;         // the self-extracting file itself, else vekpack x
  bool headers;        // an archive made with -hp, else -p
  const char* typed;   // the answer to the password question
  int exitCode;
  const char* message; // an error line that must appear ("" for none)
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class EncryptedPrompt : public EncryptedWorkspace, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(EncryptedPrompt, AnswerDecidesAndNothingIsLeftBehind) {
  const PromptCase& c = GetParam();
  makeSetup({"-m3", std::string(c.headers ? "-hp" : "-p") + "the password"});
  fs::create_directories(path("run"));
  const std::string program = c.module ? path("setup") : vekpackProgram;
  const std::vector<std::string> arguments =
      c.module ? std::vector<std::string>{"/s"} : std::vector<std::string>{"x", path("setup"), path("run")};
  TerminalSession session(program, arguments, path("run"));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("Password for ")) << session.transcript();
  session.type(c.typed);
  // The module keeps its errors on show until the user closes them.
  if (c.module && c.exitCode != 255) {
    ASSERT_TRUE(session.expect("Press Enter to Close")) << session.transcript();
    session.type("\n");
  }
  EXPECT_EQ(session.finish(), c.exitCode) << session.transcript();
  const std::string& transcript = session.transcript();
  if (c.message[0] != 0) {
    std::string expected = c.message;
    size_t archive = expected.find("ARCHIVE");
    if (archive != std::string::npos) expected.replace(archive, 7, path("setup"));
    EXPECT_NE(transcript.find(expected), std::string::npos) << expected << "\n" << transcript;
  }
  // Asked once per run, whatever the answer.
  EXPECT_EQ(countOf(transcript, "Password for "), 1u) << transcript;
  EXPECT_EQ(filesBelow("run"), 0) << transcript;
}

const PromptCase promptCases[] = {
    // A wrong file password: every file fails its CRC and is deleted.
    {"VekpackWrongFilePassword", false, false, "guess\n", 3, "CRC failed in the encrypted file app/c.bin"},
    {"ModuleWrongFilePassword", true, false, "guess\n", 3, "CRC failed in the encrypted file app/c.bin"},
    // A wrong header password: the archive's name, nothing extracted.
    {"VekpackWrongHeaderPassword", false, true, "guess\n", 3, "CRC failed in the encrypted file ARCHIVE"},
    {"ModuleWrongHeaderPassword", true, true, "guess\n", 3, "CRC failed in the encrypted file ARCHIVE"},
    // No file password at the first file: text 115, and nothing was extracted (code 1).
    {"VekpackEmptyFilePassword", false, false, "\n", 1, "Wrong password for app/"},
    {"VekpackCtrlCAtFilePassword", false, false, "\x03", 1, "Wrong password for app/"},
    {"ModuleCtrlCAtFilePassword", true, false, "\x03", 1, "Wrong password for app/"},
    // Headers cannot be read without the password: the run stops as cancelled.
    {"VekpackEmptyHeaderPassword", false, true, "\n", 255, ""},
    {"VekpackCtrlCAtHeaderPassword", false, true, "\x03", 255, ""},
    {"ModuleCtrlCAtHeaderPassword", true, true, "\x03", 255, ""},
};

INSTANTIATE_TEST_SUITE_P(Answers, EncryptedPrompt, ::testing::ValuesIn(promptCases),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// ---- The password of a new archive, asked twice

struct NewPasswordCase {
  const char* name;
  bool headers;
  std::vector<std::string> typed;  // one answer per question, in order
  int exitCode;
  const char* message;             // a line on the terminal ("" when none)
};

void PrintTo(const NewPasswordCase& c, std::ostream* out) { *out << c.name; }

class NewArchivePassword : public EncryptedWorkspace, public ::testing::WithParamInterface<NewPasswordCase> {};

TEST_P(NewArchivePassword, IsAskedTwiceWithoutEcho) {
  const NewPasswordCase& c = GetParam();
  TerminalSession session(vekpackProgram, {"a", c.headers ? "-hp" : "-p", "-m3", "new.vek", "src/app"},
                          scratch_.root().string());
  ASSERT_TRUE(session.started());
  const char* questions[] = {"Enter password for new.vek: ", "Reenter password: "};
  for (size_t i = 0; i < c.typed.size(); i++) {
    ASSERT_TRUE(session.expect(questions[i])) << session.transcript();
    session.type(c.typed[i]);
  }
  EXPECT_EQ(session.finish(), c.exitCode) << session.transcript();
  const std::string& transcript = session.transcript();
  if (c.message[0] != 0) {
    EXPECT_NE(transcript.find(c.message), std::string::npos) << transcript;
  }
  for (const std::string& typed : c.typed) {
    if (typed.size() > 2) {
      EXPECT_EQ(transcript.find(typed.substr(0, typed.size() - 1)), std::string::npos) << "echoed";
    }
  }

  if (c.exitCode != 0) {
    // Nothing written: no archive and no half-written temporary file.
    for (const auto& entry : fs::directory_iterator(scratch_.root())) {
      EXPECT_EQ(entry.path().filename().string().find("new.vek"), std::string::npos) << entry.path();
    }
    return;
  }
  ProgramResult extracted = vekpack({"x", "-pthe typed one", "new.vek", "out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareWith("out"), "");
  ProgramResult listed = vekpack({"l", "new.vek"});
  if (c.headers) {
    // Without the password (and without a terminal) not even the names can be read.
    EXPECT_EQ(listed.output.find("a.txt"), std::string::npos) << listed.output;
  } else {
    EXPECT_NE(listed.output.find("app/a.txt"), std::string::npos) << listed.output;
  }
}

const NewPasswordCase newPasswordCases[] = {
    {"SameTwiceEncryptsFiles", false, {"the typed one\n", "the typed one\n"}, 0, ""},
    {"SameTwiceEncryptsHeaders", true, {"the typed one\n", "the typed one\n"}, 0, ""},
    {"DifferentAnswersWriteNothing", false, {"the typed one\n", "the typos one\n"}, 2, "The two passwords differ"},
    {"EmptyPasswordWritesNothing", true, {"\n"}, 2, "The password is empty"},
    {"CtrlCWritesNothing", false, {"\x03"}, 255, "Cancelled"},
    {"CtrlCAtTheSecondQuestion", true, {"the typed one\n", "\x03"}, 255, "Cancelled"},
    {"OverlongPasswordWritesNothing", false, {std::string(128, 'x') + "\n"}, 2, "longer than 127 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Answers, NewArchivePassword, ::testing::ValuesIn(newPasswordCases),
                         [](const ::testing::TestParamInfo<NewPasswordCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Salts

// Read back with the engine's reader: every encrypted file and every
// encrypted header has a salt of its own, and the main block names the
// format version that selects the header key mode.
TEST_F(EncryptedWorkspace, EveryFileAndHeaderHasASaltOfItsOwn) {
  for (const char* version : {"29", "36"}) {
    SCOPED_TRACE(version);
    ProgramResult made = vekpack({"a", "-m0", "-z", "script.txt", "--format-version", version, "-hpsalted",
                                  "salts.vek", "src/app"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    vek::copyText(vek::runState.storedPassword, "salted", sizeof vek::runState.storedPassword);
    std::set<std::string> fileSalts, headerSalts;
    int blocks = 0;
    {
      vek::ArchiveReader reader;
      ASSERT_TRUE(reader.openExisting(path("salts.vek").c_str(), nullptr));
      ASSERT_TRUE(reader.checkArchive(false));
      EXPECT_TRUE(reader.headersEncrypted);
      EXPECT_EQ(reader.mainHeader.encryptVersion, std::stoi(version));
      while (reader.readBlockHeader() > 0) {
        blocks++;
        headerSalts.insert(std::string(reinterpret_cast<const char*>(reader.headerSalt), 8));
        if (reader.blockType == vek::blockFile && (reader.fileHeader.flags & vek::fileEncrypted) != 0) {
          EXPECT_EQ(reader.fileHeader.unpVer, std::stoi(version));
          fileSalts.insert(std::string(reinterpret_cast<const char*>(reader.fileHeader.salt), 8));
        }
        reader.seekToNextBlock();
      }
    }
    vek::wipeMemory(vek::runState.storedPassword, sizeof vek::runState.storedPassword);
    // Comment, three files, two folders and the end block.
    EXPECT_EQ(blocks, 7);
    EXPECT_EQ(headerSalts.size(), 7u);
    EXPECT_EQ(fileSalts.size(), 3u);
    for (const std::string& salt : headerSalts) EXPECT_EQ(fileSalts.count(salt), 0u) << "a salt used twice";
  }
}

// ---- The command line

TEST_F(EncryptedWorkspace, PasswordOnTheCommandLineLeavesTheProcessListAtOnce) {
#ifdef VEK_TEST_EMULATOR
  GTEST_SKIP() << "under " VEK_TEST_EMULATOR " the process list shows the emulator's own copy of the arguments, "
                  "which the program cannot reach";
#endif
  makeSetup({"-m0", "-pcommand line secret"});
  // An existing file makes the extraction stop at the replace question,
  // long after the command line was read.
  fs::create_directories(path("out/app"));
  writeWholeFile(path("out/app/a.txt"), "old");
  TerminalSession session(vekpackProgram, {"x", "-pcommand line secret", "setup", "out"}, scratch_.root().string());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("[c]ancel: ")) << session.transcript();
  std::string arguments = readWholeFile("/proc/" + std::to_string(session.pid()) + "/cmdline");
  EXPECT_NE(arguments.find("setup"), std::string::npos) << "not the process that was started";
  EXPECT_EQ(arguments.find("secret"), std::string::npos) << "the process list shows the password";
  session.type("y\n");
  EXPECT_EQ(session.finish(), 0) << session.transcript();
  EXPECT_EQ(compareWith("out"), "");
}

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // the start of the error line
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class EncryptionOptions : public EncryptedWorkspace, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(EncryptionOptions, AreRefusedAsBadUsageWithoutShowingThePassword) {
  const OptionCase& c = GetParam();
  ProgramResult result = vekpack(c.arguments);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.errors.rfind(std::string("vekpack: ") + c.message, 0), 0u) << result.errors;
  EXPECT_EQ(result.errors.find("xxxxxxxx"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(path("bad.vek")));
}

const OptionCase optionCases[] = {
    {"UnknownFormatVersion", {"a", "--format-version", "30", "-pxxxxxxxx", "bad.vek", "src/app"},
     "the format version \"30\" is not 29 or 36"},
    {"FormatVersionWithoutValue", {"a", "bad.vek", "src/app", "--format-version"},
     "the option --format-version needs a value"},
    {"FormatVersionIsForPacking", {"x", "--format-version=29", "bad.vek"},
     "the option --format-version=29 does not belong to the command x"},
    {"OverlongPassword", {"a", "-p" + std::string(128, 'x'), "bad.vek", "src/app"}, "the password is longer than 127"},
};

INSTANTIATE_TEST_SUITE_P(Lines, EncryptionOptions, ::testing::ValuesIn(optionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

}  // namespace
