// vekpack's compression as a user meets it: trees packed at every level,
// solid and not, come back byte for byte through `vekpack x` (the engine's
// own driver), and the archive comment in each of its forms (stored or
// packed, 8-bit or UTF-16) is printed by `vekpack c` exactly as it went in.
// A damaged comment yields no comment and the CRC code, and the module
// reads a packed script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"
#include "sample_tree.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;

// Text that packs well: lines of a license with a counter.
std::string licenseLike(int lines) {
  std::string text;
  for (int i = 0; i < lines; i++) {
    text += "Clause " + std::to_string(i) +
            ": the licensee may copy, modify and distribute the covered work, provided that\n";
  }
  return text;
}

class VekpackCompression : public ::testing::Test {
 protected:
  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch.root().string());
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }
  uint64_t sizeOf(const std::string& relative) const { return fs::file_size(at(relative)); }

  ScratchFolder scratch;
};

// ---- Trees

struct LevelCase {
  const char* name;
  std::vector<std::string> options;
};
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class VekpackLevels : public VekpackCompression, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(VekpackLevels, TreeRoundTripsThroughTheEngine) {
  fs::create_directories(at("src/tree/real"));
  TreeShape shape;
  shape.files = 120;
  makeSampleTree(at("src/tree"), shape);
  // Real data beside the generated tree: an executable and a text that
  // packs well. (Data beyond the 4 MB window is the unit tests' part.)
  fs::copy_file("/usr/bin/bash", at("src/tree/real/bash"));
  writeWholeFile(at("src/tree/real/license.txt"), licenseLike(2000));

  std::vector<std::string> add = {"a"};
  add.insert(add.end(), GetParam().options.begin(), GetParam().options.end());
  add.insert(add.end(), {"tree.vek", "src/tree"});
  ProgramResult added = vekpack(add);
  ASSERT_EQ(added.exitCode, 0) << added.errors;

  ProgramResult tested = vekpack({"t", "tree.vek"});
  EXPECT_EQ(tested.exitCode, 0) << tested.errors;
  ProgramResult extracted = vekpack({"x", "tree.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(extracted.errors, "");
  EXPECT_EQ(compareTrees(at("src"), at("restored")), "");

  uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(at("src"))) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  // The generated files are random and stay as large as they are; the
  // executable and the text lose far more than 600 KB when packed.
  const bool stores = GetParam().options.size() == 1 && GetParam().options[0] == "-m0";
  if (stores) {
    EXPECT_GT(sizeOf("tree.vek"), total);
  } else {
    EXPECT_LT(sizeOf("tree.vek") + 600000, total);
  }
}

const LevelCase levelCases[] = {
    {"Stored", {"-m0"}},          {"Fastest", {"-m1"}},       {"Lazy", {"-m2"}},   {"Default", {}},
    {"Strong", {"-m4"}},          {"BestSolid", {"-m5", "-s"}}, {"DefaultSolid", {"-s"}},
};
INSTANTIATE_TEST_SUITE_P(Levels, VekpackLevels, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST_F(VekpackCompression, SolidArchiveIsMarkedAndSmaller) {
  // Many similar small files: a solid stream finds each in the ones before.
  fs::create_directories(at("src/notes"));
  for (int i = 0; i < 60; i++) {
    writeWholeFile(at("src/notes/note" + std::to_string(i) + ".txt"),
                   "Note " + std::to_string(i) + "\n" + licenseLike(12));
  }
  ASSERT_EQ(vekpack({"a", "separate.vek", "src/notes"}).exitCode, 0);
  ASSERT_EQ(vekpack({"a", "-s", "solid.vek", "src/notes"}).exitCode, 0);
  EXPECT_LT(sizeOf("solid.vek") * 2, sizeOf("separate.vek"));
  ProgramResult listed = vekpack({"l", "solid.vek"});
  EXPECT_NE(listed.output.find("Solid archive"), std::string::npos) << listed.output;
  ProgramResult extracted = vekpack({"x", "solid.vek", "out"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareTrees(at("src"), at("out")), "");
}

TEST_F(VekpackCompression, LevelOutsideTheRangeIsRefused) {
  writeWholeFile(at("file.txt"), "x");
  for (const char* option : {"-m6", "-m", "-m12"}) {
    ProgramResult added = vekpack({"a", option, "bad.vek", "file.txt"});
    EXPECT_EQ(added.exitCode, 2) << option;
    EXPECT_NE(added.errors.find("-m0 (store) to -m5"), std::string::npos) << added.errors;
    EXPECT_FALSE(fs::exists(at("bad.vek")));
  }
}

// ---- Comments

struct CommentCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
};
void PrintTo(const CommentCase& c, std::ostream* out) { *out << c.name; }

class VekpackComments : public VekpackCompression, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(VekpackComments, ArePrintedAsWritten) {
  const CommentCase& c = GetParam();
  writeWholeFile(at("comment.txt"), c.text);
  writeWholeFile(at("file.txt"), "payload");
  std::vector<std::string> add = {"a", "-z", "comment.txt"};
  add.insert(add.end(), c.options.begin(), c.options.end());
  add.insert(add.end(), {"c.vek", "file.txt"});
  ASSERT_EQ(vekpack(add).exitCode, 0);

  ProgramResult shown = vekpack({"c", "c.vek"});
  EXPECT_EQ(shown.exitCode, 0) << shown.errors;
  EXPECT_EQ(shown.output, c.text);
  EXPECT_EQ(shown.errors, "");
  // The comment sits in front of the file and leaves it alone.
  ProgramResult extracted = vekpack({"x", "c.vek", "out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(readWholeFile(at("out/file.txt")), "payload");
}

const std::string shortText = "Title=Grüße 日本語 😀\nPath=App\n";
const CommentCase commentCases[] = {
    {"StoredNarrow", shortText, {"-m0"}},
    {"StoredUtf16", shortText, {"-m0", "--comment-utf16"}},
    {"PackedNarrow", licenseLike(300), {}},
    {"PackedUtf16", licenseLike(300) + "Ende: Grüße 日本語\n", {"--comment-utf16"}},
    {"ShortStaysStored", shortText, {"-m5"}},
};
INSTANTIATE_TEST_SUITE_P(Forms, VekpackComments, ::testing::ValuesIn(commentCases),
                         [](const ::testing::TestParamInfo<CommentCase>& info) { return info.param.name; });

TEST_F(VekpackCompression, PackedCommentTakesLessRoomThanItsText) {
  const std::string text = licenseLike(300);
  writeWholeFile(at("comment.txt"), text);
  writeWholeFile(at("file.txt"), "payload");
  ASSERT_EQ(vekpack({"a", "-z", "comment.txt", "-m0", "stored.vek", "file.txt"}).exitCode, 0);
  ASSERT_EQ(vekpack({"a", "-z", "comment.txt", "packed.vek", "file.txt"}).exitCode, 0);
  EXPECT_GT(sizeOf("stored.vek"), text.size());
  EXPECT_LT(sizeOf("packed.vek") * 10, text.size());
}

// The comment sub-block follows the signature and the 13-byte main block.
constexpr size_t commentHeaderOffset = 7 + 13;

struct DamageCase {
  const char* name;
  bool inHeader;  // the header (its CRC fails) or the packed data (the data CRC fails)
  int exitCode;
  const char* errors;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class VekpackDamagedComment : public VekpackCompression, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(VekpackDamagedComment, GivesNoCommentAndTheCrcCode) {
  writeWholeFile(at("comment.txt"), licenseLike(300));
  writeWholeFile(at("file.txt"), "payload");
  ASSERT_EQ(vekpack({"a", "-z", "comment.txt", "c.vek", "file.txt"}).exitCode, 0);
  std::string bytes = readWholeFile(at("c.vek"));
  ASSERT_EQ(bytes.substr(commentHeaderOffset + 2, 1), "\x7A");
  const size_t headerSize = static_cast<uint8_t>(bytes[commentHeaderOffset + 5]) |
                            static_cast<size_t>(static_cast<uint8_t>(bytes[commentHeaderOffset + 6])) << 8;
  // A header byte inside the packed size field, or a byte in the middle of the data.
  const size_t target = GetParam().inHeader ? commentHeaderOffset + 16 : commentHeaderOffset + headerSize + 40;
  bytes[target] = static_cast<char>(bytes[target] ^ 0x10);
  writeWholeFile(at("c.vek"), bytes);

  ProgramResult shown = vekpack({"c", "c.vek"});
  EXPECT_EQ(shown.exitCode, GetParam().exitCode);
  EXPECT_EQ(shown.output, "");
  EXPECT_EQ(shown.errors, GetParam().errors);
}

// A damaged header is reported by the block reader, which renames the
// sub-block so that no comment is found (a warning); damaged data fails the
// comment's CRC check with code 3, which the engine records without a line
// and vekpack names.
const DamageCase damageCases[] = {{"Header", true, 1, "ERROR: The file \"CMT- ???\" header is corrupt\n"},
                                  {"Data", false, 3, "ERROR: The archive comment is corrupt\n"}};
INSTANTIATE_TEST_SUITE_P(Places, VekpackDamagedComment, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(VekpackCompression, ArchiveWithoutACommentPrintsNothing) {
  writeWholeFile(at("file.txt"), "payload");
  ASSERT_EQ(vekpack({"a", "plain.vek", "file.txt"}).exitCode, 0);
  ProgramResult shown = vekpack({"c", "plain.vek"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.output, "");
  EXPECT_EQ(vekpack({"c", "missing.vek"}).exitCode, 6);
}

TEST_F(VekpackCompression, ModuleFollowsAPackedUtf16Script) {
  // The module puts "Path" folders below the user's data folder.
  const char* savedData = getenv("XDG_DATA_HOME");
  const std::string restoreData = savedData != nullptr ? savedData : "";
  setenv("XDG_DATA_HOME", at("home/data").c_str(), 1);

  // The script is long enough to be packed (lines that name no command are
  // passed over); its Path is where the files must arrive.
  std::string script = "Silent=1\nPath=PackedApp\n";
  for (int i = 0; i < 200; i++) script += ";" + licenseLike(1);
  writeWholeFile(at("script.txt"), script);
  fs::create_directories(at("app"));
  writeWholeFile(at("app/readme.txt"), licenseLike(50));
  fs::create_directories(at("run"));
  ProgramResult made = vekpack({"a", "--sfx=" + moduleProgram, "-z", "script.txt", "--comment-utf16", "-s", "-C",
                                "app", "setup", "."});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  EXPECT_LT(sizeOf("setup"), fs::file_size(moduleProgram) + script.size() / 4);

  ProgramResult ran = runProgram(at("setup"), {"/s"}, at("run"));
  EXPECT_EQ(ran.exitCode, 0) << ran.errors;
  EXPECT_EQ(readWholeFile(at("home/data/PackedApp/readme.txt")), licenseLike(50));
  EXPECT_TRUE(fs::is_empty(at("run")));

  if (savedData != nullptr) {
    setenv("XDG_DATA_HOME", restoreData.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
