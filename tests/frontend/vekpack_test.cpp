// vekpack and the Linux module as a user runs them: archives made with
// `vekpack a` from real folders, then extracted, tested and listed by the
// programs themselves, run as subprocesses in a scratch folder. The checks
// are what a user sees: files and bytes on disk, times, exit codes and
// message lines, on a terminal and without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "commands.h"
#include "extract/disk_file.h"
#include "platform/platform.h"
#include "startup/ui_prompts.h"
#include "program_runner.h"
#include "sample_tree.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
  return count;
}

// Flips one byte of the archive: the first byte of the given file content
// as it is stored (data is stored as it is, so it can be found).
void damageStoredContent(const std::string& archive, const std::string& content) {
  std::string bytes = readWholeFile(archive);
  size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos) << "content not found in " << archive;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  writeWholeFile(archive, bytes);
}

// A local time given as text fields, as a file time for utimensat.
timespec localTime(int year, int month, int day, int hour, int minute, int second, long nanoseconds) {
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  timespec time;
  time.tv_sec = mktime(&local);
  time.tv_nsec = nanoseconds;
  return time;
}

// A scratch folder with the programs run inside it.
class Workspace {
 public:
  std::string at(const std::string& relative) const { return scratch_.path(relative); }
  const fs::path& root() const { return scratch_.root(); }

  void write(const std::string& relative, const std::string& content) {
    fs::create_directories(fs::path(at(relative)).parent_path());
    writeWholeFile(at(relative), content);
  }
  std::string read(const std::string& relative) const { return readWholeFile(at(relative)); }
  bool exists(const std::string& relative) const { return fs::exists(at(relative)); }

  ProgramResult vekpack(const std::vector<std::string>& arguments, InputKind input = InputKind::none) {
    return runProgram(vekpackProgram, arguments, root().string(), input);
  }
  ProgramResult run(const std::string& program, const std::string& folder) {
    return runProgram(program, {}, at(folder));
  }

  // pack.vek: the folder "pack" holding a.txt, b.txt and c.txt.
  void makeThreeFileArchive(const std::vector<std::string>& options = {}) {
    write("src/pack/a.txt", "new content A");
    write("src/pack/b.txt", "new content B");
    write("src/pack/c.txt", "new content C");
    std::vector<std::string> arguments = {"a"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"pack.vek", "src/pack"});
    ProgramResult made = vekpack(arguments);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

 private:
  ScratchFolder scratch_;
};

class VekpackRun : public ::testing::Test {
 protected:
  Workspace space;
};

// ---- Round trip

TEST_F(VekpackRun, RoundTripsAGeneratedTreeByteForByteWithTimes) {
  fs::create_directories(space.at("src/tree"));
  std::vector<std::string> made = makeSampleTree(space.at("src/tree"));
  ASSERT_GE(made.size(), 300u);

  ProgramResult added = space.vekpack({"a", "tree.vek", "src/tree"});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  EXPECT_EQ(added.errors, "");

  ProgramResult extracted = space.vekpack({"x", "tree.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(extracted.errors, "");
  EXPECT_EQ(compareTrees(space.at("src"), space.at("restored")), "");
  // Every entry, and the tree's own folder, is announced once.
  EXPECT_EQ(countOf(extracted.output, "Extracting "), made.size() + 1);

  ProgramResult tested = space.vekpack({"t", "tree.vek"});
  EXPECT_EQ(tested.exitCode, 0) << tested.errors;
  EXPECT_NE(tested.output.find("All OK"), std::string::npos) << tested.output;

  size_t folders = 1, files = 0;
  for (const auto& entry : snapshotTree(space.at("src/tree"))) (entry.second.isFolder ? folders : files)++;
  ProgramResult listed = space.vekpack({"l", "tree.vek"});
  EXPECT_EQ(listed.exitCode, 0) << listed.errors;
  EXPECT_NE(listed.output.find(std::to_string(files) + " files, " + std::to_string(folders) + " folders"),
            std::string::npos)
      << listed.output;
}

// The file lines are not written out one by one, yet where standard output
// and standard error meet (a log with 2>&1) every error still follows the
// line of the file it names and comes before the next file's line.
TEST_F(VekpackRun, ErrorLinesStayBetweenTheFileLinesInOneLog) {
  space.makeThreeFileArchive();
  damageStoredContent(space.at("pack.vek"), "new content B");
  ProgramResult result = runProgram("/bin/sh", {"-c", "'" + vekpackProgram + "' x pack.vek out 2>&1"},
                                    space.root().string());
  EXPECT_EQ(result.exitCode, 3) << result.output;
  const std::vector<std::string> inOrder = {"Extracting pack/a.txt", "Extracting pack/b.txt",
                                            "ERROR: CRC failed in pack/b.txt", "Extracting pack/c.txt"};
  size_t from = 0;
  for (const std::string& line : inOrder) {
    const size_t at = result.output.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << result.output;
    from = at + line.size();
  }
}

TEST_F(VekpackRun, StoresTheContentsOfAFolderNamedByDotWithoutTheFolder) {
  space.write("src/top.txt", "top");
  space.write("src/sub/inner.txt", "inner");
  ProgramResult added = space.vekpack({"a", "-C", "src", "flat.vek", "."});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  ProgramResult extracted = space.vekpack({"x", "flat.vek", "out"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(space.read("out/top.txt"), "top");
  EXPECT_EQ(space.read("out/sub/inner.txt"), "inner");
  EXPECT_FALSE(space.exists("out/src"));
}

// ---- Listing

TEST_F(VekpackRun, ListsEachEntryWithItsDetailsTheCommentAndATotal) {
  space.write("src/pack/readme.txt", "hello world\n");
  space.write("src/pack/locked.txt", "do not touch");
  fs::create_directories(space.at("src/pack/empty"));
  setModified(space.at("src/pack/readme.txt"), localTime(2021, 6, 15, 12, 34, 56, 1234500));
  chmod(space.at("src/pack/locked.txt").c_str(), 0444);
  space.write("script.txt", "Title=Demo\nSilent=1\n");

  ProgramResult added = space.vekpack({"a", "-z", "script.txt", "pack.vek", "src/pack"});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  ProgramResult listed = space.vekpack({"l", "pack.vek"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::string& text = listed.output;

  EXPECT_NE(text.find("Comment:\nTitle=Demo\nSilent=1\n"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(\s12\s+12\s+2021-06-15 12:34:56\s+\.\.\.\.A\s+stored\s+-\s+pack/readme\.txt)")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\.R\.\.A\s+stored\s+-\s+pack/locked\.txt)"))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(D\.\.\.\.\s+stored\s+-\s+pack/empty)"))) << text;
  EXPECT_NE(text.find("2 files, 2 folders, 24 bytes, 24 packed"), std::string::npos) << text;
}

// ---- Testing and damaged data

TEST_F(VekpackRun, TestPassesAnIntactArchiveAndCatchesAFlippedDataByte) {
  space.makeThreeFileArchive();
  ProgramResult good = space.vekpack({"t", "pack.vek"});
  EXPECT_EQ(good.exitCode, 0) << good.errors;

  damageStoredContent(space.at("pack.vek"), "new content B");
  ProgramResult bad = space.vekpack({"t", "pack.vek"});
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.errors.find("ERROR: CRC failed in pack/b.txt"), std::string::npos) << bad.errors;
  EXPECT_FALSE(space.exists("pack")) << "testing writes nothing";

  ProgramResult extracted = space.vekpack({"x", "pack.vek", "out"});
  EXPECT_EQ(extracted.exitCode, 3);
  EXPECT_NE(extracted.errors.find("CRC failed in pack/b.txt"), std::string::npos) << extracted.errors;
  EXPECT_FALSE(space.exists("out/pack/b.txt")) << "a file that failed its CRC must not stay";
  EXPECT_EQ(space.read("out/pack/a.txt"), "new content A");
  EXPECT_EQ(space.read("out/pack/c.txt"), "new content C");
}

// ---- Exit codes end to end

struct ExitCase {
  const char* name;
  void (*prepare)(Workspace& space);
  std::vector<std::string> arguments;
  int exitCode;
  const char* errorText;  // a part of standard error; "" when none is expected
};

void PrintTo(const ExitCase& check, std::ostream* out) { *out << check.name; }

class VekpackExitCodes : public VekpackRun, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(VekpackExitCodes, EndTheRunAsTheModuleWould) {
  const ExitCase& check = GetParam();
  check.prepare(space);
  ProgramResult result = space.vekpack(check.arguments);
  EXPECT_EQ(result.exitCode, check.exitCode) << result.output << result.errors;
  if (check.errorText[0] != 0) {
    EXPECT_NE(result.errors.find(check.errorText), std::string::npos) << result.errors;
  }
}

const ExitCase exitCases[] = {
    {"MissingArchiveCannotBeOpened", [](Workspace&) {}, {"x", "nothere.vek", "out"}, 6, "Cannot open"},
    {"FileWithoutArchiveExtractsNothing", [](Workspace& space) { space.write("plain.txt", std::string(2000, 'p')); },
     {"x", "plain.txt", "out"}, 1, "unknown format"},
    // Folders count as extracted, so this archive holds files only.
    {"EverythingKeptExtractsNothing",
     [](Workspace& space) {
       space.write("a.txt", "A");
       space.write("b.txt", "B");
       space.vekpack({"a", "files.vek", "a.txt", "b.txt"});
       space.vekpack({"x", "files.vek", "out"});
     },
     {"x", "-n", "files.vek", "out"}, 1, ""},
    {"DamagedDataIsACrcError",
     [](Workspace& space) {
       space.makeThreeFileArchive();
       damageStoredContent(space.at("pack.vek"), "new content C");
     },
     {"x", "pack.vek", "out"}, 3, "CRC failed in pack/c.txt"},
    {"FileInTheWayOfAFolderCannotBeCreated",
     [](Workspace& space) {
       space.makeThreeFileArchive();
       space.write("out/pack", "a file where the archive has a folder");
     },
     {"x", "-n", "pack.vek", "out"}, 9, "Cannot create"},
    {"CommandLineWithoutArchiveIsRefused", [](Workspace&) {}, {"x"}, 2, "the archive is missing"},
    {"UnknownCommandIsRefused", [](Workspace&) {}, {"q", "pack.vek"}, 2, "unknown command"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VekpackExitCodes, ::testing::ValuesIn(exitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// ---- Existing files: the replace question on a terminal

// One answer typed after the question (or after the rename question).
struct Keystroke {
  const char* awaited;
  const char* typed;
};

struct ReplaceCase {
  const char* name;
  std::vector<Keystroke> keys;
  int exitCode;
  const char* contentA;  // pack/a.txt afterwards
  const char* contentB;  // pack/b.txt afterwards
  bool cExtracted;       // pack/c.txt (not in the way) extracted
  int questions;         // replace questions asked in all
};

void PrintTo(const ReplaceCase& check, std::ostream* out) { *out << check.name; }

class VekpackReplaceQuestion : public VekpackRun, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(VekpackReplaceQuestion, FollowsTheAnswer) {
  const ReplaceCase& check = GetParam();
  space.makeThreeFileArchive();
  space.write("out/pack/a.txt", "old A");
  space.write("out/pack/b.txt", "old B");

  TerminalSession session(vekpackProgram, {"x", "pack.vek", "out"}, space.root().string());
  ASSERT_TRUE(session.started());
  for (const Keystroke& key : check.keys) {
    ASSERT_TRUE(session.expect(key.awaited)) << "waiting for \"" << key.awaited << "\":\n" << session.transcript();
    session.type(key.typed);
  }
  EXPECT_EQ(session.finish(), check.exitCode) << session.transcript();
  const std::string& transcript = session.transcript();
  EXPECT_EQ(countOf(transcript, "already exists."), static_cast<size_t>(check.questions)) << transcript;
  // The question shows both files: the existing one (5 bytes) and the new one (13 bytes).
  EXPECT_NE(transcript.find("existing: 5 bytes, modified "), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("new:      13 bytes, modified "), std::string::npos) << transcript;

  EXPECT_EQ(space.read("out/pack/a.txt"), check.contentA);
  EXPECT_EQ(space.read("out/pack/b.txt"), check.contentB);
  EXPECT_EQ(space.exists("out/pack/c.txt"), check.cExtracted);
  if (check.cExtracted) {
    EXPECT_EQ(space.read("out/pack/c.txt"), "new content C");
  }
}

const char* const replaceQuestion = "[c]ancel: ";

const ReplaceCase replaceCases[] = {
    {"Replace", {{replaceQuestion, "y\n"}, {replaceQuestion, "yes\n"}}, 0, "new content A", "new content B", true, 2},
    {"Keep", {{replaceQuestion, "n\n"}, {replaceQuestion, "N\n"}}, 0, "old A", "old B", true, 2},
    {"AllReplacesTheRestWithoutAsking", {{replaceQuestion, "a\n"}}, 0, "new content A", "new content B", true, 1},
    {"NeverKeepsTheRestWithoutAsking", {{replaceQuestion, "never\n"}}, 0, "old A", "old B", true, 1},
    {"UnclearAnswerIsAskedAgain", {{replaceQuestion, "\n"}, {"Please answer", "maybe\n"}, {"Please answer", "y\n"},
                                   {replaceQuestion, "n\n"}},
     0, "new content A", "old B", true, 2},
    {"CancelStopsWithoutTouchingAnything", {{replaceQuestion, "c\n"}}, 255, "old A", "old B", false, 1},
    {"CtrlCAtTheQuestionCancels", {{replaceQuestion, "\x03"}}, 255, "old A", "old B", false, 1},
};

INSTANTIATE_TEST_SUITE_P(Answers, VekpackReplaceQuestion, ::testing::ValuesIn(replaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST_F(VekpackRun, RenameAnswerExtractsUnderTheNewName) {
  space.makeThreeFileArchive();
  space.write("out/pack/a.txt", "old A");
  TerminalSession session(vekpackProgram, {"x", "pack.vek", "out"}, space.root().string());
  ASSERT_TRUE(session.expect(replaceQuestion)) << session.transcript();
  session.type("r\n");
  ASSERT_TRUE(session.expect("New name for ")) << session.transcript();
  session.type("renamed.txt\n");
  EXPECT_EQ(session.finish(), 0) << session.transcript();
  EXPECT_EQ(space.read("out/pack/a.txt"), "old A");
  EXPECT_EQ(space.read("out/pack/renamed.txt"), "new content A");
  EXPECT_EQ(space.read("out/pack/b.txt"), "new content B");
}

// ---- Without a terminal nothing waits for an answer

TEST_F(VekpackRun, WithoutATerminalKeepsExistingFilesAndSaysSo) {
  space.makeThreeFileArchive();
  space.write("out/pack/a.txt", "old A");
  // A read from this input would wait for ever: the run must not read it.
  ProgramResult result = space.vekpack({"x", "pack.vek", "out"}, InputKind::heldOpen);
  ASSERT_FALSE(result.timedOut) << "waited for an answer";
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_NE(result.output.find("Kept the existing pack/a.txt"), std::string::npos) << result.output;
  EXPECT_EQ(space.read("out/pack/a.txt"), "old A");
  EXPECT_EQ(space.read("out/pack/b.txt"), "new content B");
  // Plain lines, one per line: no progress bar, no colour.
  EXPECT_EQ(result.output.find('\r'), std::string::npos);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

TEST_F(VekpackRun, ReplaceAllAndKeepAllOptionsAnswerWithoutATerminal) {
  space.makeThreeFileArchive();
  space.write("out/pack/a.txt", "old A");
  chmod(space.at("out/pack/a.txt").c_str(), 0444);
  ProgramResult kept = space.vekpack({"x", "-n", "pack.vek", "out"}, InputKind::heldOpen);
  EXPECT_EQ(kept.exitCode, 0) << kept.errors;
  EXPECT_EQ(space.read("out/pack/a.txt"), "old A");

  ProgramResult replaced = space.vekpack({"x", "-y", "pack.vek", "out"}, InputKind::heldOpen);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
  EXPECT_EQ(space.read("out/pack/a.txt"), "new content A") << "a read-only file is replaced too";
}

// ---- Ctrl+C in the middle of the data
//
// However fast the build copies a file, the interrupt must find the
// extraction in the middle of it. So this run is vekpack's own code in a
// child of the test process instead of the built program: the engine's
// write seam raises SIGINT, through the program's own handler, once the
// first megabyte of the output is written, and the run's clock, standing
// still until then, moves past the first 100 ms in which a cancel waits.

constexpr uint64_t interruptAfterBytes = 1 << 20;
uint64_t bytesWritten = 0;
uint32_t runClockNow = 0;

uint32_t runClock() { return runClockNow; }

bool writeThenInterrupt(vek::platform::FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  const bool wrote = vek::platform::writeFile(file, data, count, done);
  const uint64_t before = bytesWritten;
  bytesWritten += *done;
  if (before < interruptAfterBytes && bytesWritten >= interruptAfterBytes) {
    runClockNow += 1000;
    kill(getpid(), SIGINT);
  }
  return wrote;
}

// Runs vekpack with arguments in the workspace, interrupted as above, with
// standard output and error in the workspace files "output.txt" and
// "errors.txt"; returns its exit code.
int runVekpackInterruptedMidFile(Workspace& space, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"vekpack"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argumentVector(words);
  // Nothing the test process has buffered may be written twice.
  fflush(stdout);
  fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(space.root().c_str()) != 0) _exit(120);
    int input = open("/dev/null", O_RDONLY);
    int output = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errors = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || errors < 0) _exit(121);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    setsid();
    vek::setTickSource(runClock);
    vek::setRawFileIoForTests(nullptr, writeThenInterrupt);
    int code = vek::vekpack::runVekpack(static_cast<int>(words.size()), argv.data());
    fflush(stdout);
    fflush(stderr);
    _exit(code);
  }
  return child > 0 ? finishProgram(child) : -1;
}

TEST_F(VekpackRun, InterruptDuringExtractionLeavesNoPartialFile) {
  space.write("src/large.bin", std::string(4 * interruptAfterBytes, 'v'));
  space.write("src/later.txt", "after the large file");
  // Stored, so that the data reaches the output in pieces of the copy buffer.
  ProgramResult added = space.vekpack({"a", "-m0", "large.vek", "src/large.bin", "src/later.txt"});
  ASSERT_EQ(added.exitCode, 0) << added.errors;

  EXPECT_EQ(runVekpackInterruptedMidFile(space, {"x", "large.vek", "out"}), 255);
  EXPECT_FALSE(space.exists("out/large.bin")) << "the unfinished file was left behind";
  EXPECT_FALSE(space.exists("out/later.txt")) << "the extraction went on after the interrupt";
  // The file it was on is announced; a cancel writes no error line.
  EXPECT_EQ(space.read("output.txt"), "Extracting large.bin\n");
  EXPECT_EQ(space.read("errors.txt"), "");
}

// ---- How lines look on a terminal and without one

TEST_F(VekpackRun, ErrorLinesAreMarkedForTheirAudience) {
  space.makeThreeFileArchive();
  damageStoredContent(space.at("pack.vek"), "new content A");

  ProgramResult plain = space.vekpack({"x", "pack.vek", "plain"});
  EXPECT_NE(plain.errors.find("ERROR: CRC failed in pack/a.txt\n"), std::string::npos) << plain.errors;

  TerminalSession session(vekpackProgram, {"x", "pack.vek", "terminal"}, space.root().string());
  EXPECT_EQ(session.finish(), 3);
  const std::string& transcript = session.transcript();
  EXPECT_NE(transcript.find("\x1b[1;31merror:\x1b[0m CRC failed in pack/a.txt"), std::string::npos) << transcript;
  // The progress bar is drawn in place and taken away before a line is written.
  EXPECT_TRUE(std::regex_search(transcript, std::regex(R"(\r\[[#-]{30}\] +[0-9]+%)"))) << transcript;
  EXPECT_NE(transcript.find("\r\x1b[K"), std::string::npos) << transcript;
}

// Archived names separate folders with '\'; on Linux every line and listing
// shows them with '/', as the files on disk are named.
struct SeparatorCase {
  const char* name;
  std::vector<std::string> arguments;  // vekpack's; empty: run the module "setup"
  std::vector<std::string> shown;      // parts of standard output or error
};

void PrintTo(const SeparatorCase& check, std::ostream* out) { *out << check.name; }

class VekpackSeparators : public VekpackRun, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(VekpackSeparators, NamesShowTheSystemSeparator) {
  const SeparatorCase& check = GetParam();
  space.write("src/pack/sub/a.txt", "intact content");
  space.write("src/pack/sub/b.txt", "damaged content");
  ASSERT_EQ(space.vekpack({"a", "pack.vek", "src/pack"}).exitCode, 0);
  ASSERT_EQ(space.vekpack({"a", "--sfx", moduleProgram, "setup", "src/pack"}).exitCode, 0);
  damageStoredContent(space.at("pack.vek"), "damaged content");
  damageStoredContent(space.at("setup"), "damaged content");

  ProgramResult result;
  if (check.arguments.empty()) {
    fs::create_directories(space.at("run"));
    result = space.run(space.at("setup"), "run");
  } else {
    result = space.vekpack(check.arguments);
  }
  const std::string shown = result.output + result.errors;
  for (const std::string& part : check.shown) EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
}

const SeparatorCase separatorCases[] = {
    {"Extract", {"x", "pack.vek", "out"}, {"Extracting pack/sub/a.txt\n", "ERROR: CRC failed in pack/sub/b.txt\n"}},
    {"Test", {"t", "pack.vek"}, {"ERROR: CRC failed in pack/sub/b.txt\n"}},
    {"List", {"l", "pack.vek"}, {" pack/sub\n", " pack/sub/a.txt\n", " pack/sub/b.txt\n"}},
    {"Module", {}, {"ERROR: CRC failed in pack/sub/b.txt\n"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, VekpackSeparators, ::testing::ValuesIn(separatorCases),
                         [](const ::testing::TestParamInfo<SeparatorCase>& info) { return std::string(info.param.name); });

// ---- The Linux module with an appended archive

TEST_F(VekpackRun, ModuleExtractsItsOwnArchiveIntoTheCurrentFolder) {
  fs::create_directories(space.at("src/app"));
  makeSampleTree(space.at("src/app"), TreeShape{8, 40, 77});
  ProgramResult made = space.vekpack({"a", "--sfx", moduleProgram, "setup", "src/app"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  struct stat info;
  ASSERT_EQ(stat(space.at("setup").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  fs::create_directories(space.at("run"));
  ProgramResult ran = space.run(space.at("setup"), "run");
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  EXPECT_EQ(compareTrees(space.at("src"), space.at("run")), "");

  // vekpack reads the self-extracting file as well.
  ProgramResult listed = space.vekpack({"l", "setup"});
  EXPECT_NE(listed.output.find("Self-extracting"), std::string::npos) << listed.output;
  EXPECT_EQ(space.vekpack({"t", "setup"}).exitCode, 0);
}

TEST_F(VekpackRun, DamagedModuleArchiveReportsTheCrcError) {
  space.makeThreeFileArchive({"--sfx", moduleProgram});
  damageStoredContent(space.at("pack.vek"), "new content B");
  fs::create_directories(space.at("run"));
  ProgramResult ran = space.run(space.at("pack.vek"), "run");
  EXPECT_EQ(ran.exitCode, 3);
  EXPECT_NE(ran.errors.find("CRC failed in pack/b.txt"), std::string::npos) << ran.errors;
  EXPECT_FALSE(space.exists("run/pack/b.txt"));
  EXPECT_EQ(space.read("run/pack/a.txt"), "new content A");
}

}  // namespace
