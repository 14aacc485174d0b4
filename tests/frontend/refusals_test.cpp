// Fault class: an archive refused or doubted without a word. The module
// reads its comment before it extracts, and that reading says why it
// refuses a main block (a wrong CRC, a newer encryption version); vekpack
// once skipped that step, so `x` ended with code 1 and printed nothing.
// Each archive below is built block by block with the packer's writer and
// damaged in one place; vekpack's x, t, l and c must each name the fault in
// the module's words and end with the same code, and the Linux module, fed
// the same archive, shows the line wherever it has one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "program_runner.h"

namespace {

using namespace vektest;
using namespace vek::pack;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;

const char scriptText[] = "Title=Refusal Test\n";
const char fileContent[] = "the file behind the comment\n";

// The blocks of a small archive (a comment and one stored file) and the
// damage a case does to them.
struct ArchiveParts {
  MainBlockFields main;
  EntryFields comment = storedSubBlockFields("CMT", Bytes(scriptText, scriptText + sizeof scriptText - 1));
  bool mainCrcWrong = false;
  bool commentCrcWrong = false;
  bool commentDataFlipped = false;
};

Bytes buildArchive(const ArchiveParts& parts) {
  Block main = mainBlock(parts.main);
  if (parts.mainCrcWrong) corruptCrc(main);
  Block comment = entryBlock(parts.comment);
  if (parts.commentCrcWrong) corruptCrc(comment);
  // A byte in the middle of the text: the header stays intact.
  if (parts.commentDataFlipped) comment.data[4] ^= 0x01;
  ArchiveWriter writer;
  writer.writeSignature();
  writer.add(main);
  writer.add(comment);
  writer.addEntry(storedFileFields("a.txt", Bytes(fileContent, fileContent + sizeof fileContent - 1)));
  writer.end();
  return writer.bytes();
}

struct RefusalCase {
  const char* name;
  void (*damage)(ArchiveParts& parts);
  const char* line;      // the error line (or its start) every command writes first; "" for none at all
  int exitCode;          // of x, t, l and c alike
  bool fileExtracted;    // x still extracts a.txt, as the module does
  bool moduleShowsLine;  // the module writes the same line (else it says nothing of it)
  int moduleExitCode;    // the module forgets what its comment reader found once it extracts
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase refusalCases[] = {
    // The newest encryption version is read, and shows that the archive itself is sound.
    {"EncryptionVersion36IsRead", [](ArchiveParts& p) { p.main.encryptVersion = 36; }, "", 0, true, false, 0},
    {"EncryptionVersionAbove36IsRefused", [](ArchiveParts& p) { p.main.encryptVersion = 37; },
     "ERROR: The archive is either in unknown format or damaged\n", 1, false, true, 1},
    // The driver goes on past it, as the module's does.
    {"MainBlockCrcWrong", [](ArchiveParts& p) { p.mainCrcWrong = true; }, "ERROR: The archive header is corrupt\n", 1,
     true, true, 0},
    {"CommentHeaderCrcWrong", [](ArchiveParts& p) { p.commentCrcWrong = true; },
     "ERROR: The file \"CMT- ???\" header is corrupt\n", 1, true, true, 1},
    // The module loses its script without a line; vekpack names the fault.
    {"CommentDataCrcWrong", [](ArchiveParts& p) { p.commentDataFlipped = true; },
     "ERROR: The archive comment is corrupt\n", 3, true, false, 0},
    {"CommentMethodUnknown", [](ArchiveParts& p) { p.comment.method = 0x36; },
     // x names the archive by its full path, as its driver does.
     "ERROR: Unknown method in the comment of ", 1, true, false, 0},
};

class RefusedArchive : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    ArchiveParts parts;
    GetParam().damage(parts);
    const Bytes archive = buildArchive(parts);
    archive_.assign(archive.begin(), archive.end());
    writeWholeFile(scratch_.path("damaged.vek"), archive_);
  }

  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch_.root().string());
  }
  std::string at(const std::string& relative) const { return scratch_.path(relative); }

  std::string archive_;
  ScratchFolder scratch_;
};

TEST_P(RefusedArchive, EveryCommandSaysWhyAndEndsWithTheCode) {
  const RefusalCase& c = GetParam();
  const std::vector<std::vector<std::string>> commands = {
      {"x", "damaged.vek", "out"}, {"t", "damaged.vek"}, {"l", "damaged.vek"}, {"c", "damaged.vek"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    ProgramResult result = vekpack(command);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
    if (c.line[0] == 0) {
      EXPECT_EQ(result.errors, "");
    } else {
      // The first line says why, before any other line.
      EXPECT_EQ(result.errors.substr(0, std::string(c.line).size()), c.line) << result.errors;
    }
  }
  EXPECT_EQ(fs::exists(at("out/a.txt")), c.fileExtracted);
  if (c.fileExtracted) {
    EXPECT_EQ(readWholeFile(at("out/a.txt")), fileContent);
  }
  // The comment is shown only when it could be read.
  ProgramResult comment = vekpack({"c", "damaged.vek"});
  EXPECT_EQ(comment.output, c.exitCode == 0 ? scriptText : "");
}

TEST_P(RefusedArchive, ModuleShowsTheSameLineWhereItHasOne) {
  const RefusalCase& c = GetParam();
  writeWholeFile(at("setup"), readWholeFile(moduleProgram) + archive_);
  fs::permissions(at("setup"), fs::perms(0755));
  fs::create_directories(at("run"));
  ProgramResult ran = runProgram(at("setup"), {"/s"}, at("run"));
  if (c.line[0] == 0) {
    EXPECT_EQ(ran.exitCode, 0) << ran.errors;
    EXPECT_EQ(ran.errors, "");
  } else {
    EXPECT_EQ(ran.errors.find(c.line) != std::string::npos, c.moduleShowsLine) << ran.errors;
  }
  // A run whose errors were only shown ends with its own code: nobody
  // cancelled it, though nobody was there to close the summary either.
  EXPECT_EQ(ran.exitCode, c.moduleExitCode) << ran.errors;
  EXPECT_EQ(fs::exists(at("run/a.txt")), c.fileExtracted);
}

INSTANTIATE_TEST_SUITE_P(Damage, RefusedArchive, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
