// Fault class: symbolic links in the tree given to `vekpack a`. Many real
// trees link to folders; vekpack once left each such link out and ended
// with code 1. Links are followed now: what they point to is archived under
// the link's name and extracts as real files and folders. A link back into
// the folders being walked is left out with a warning (and must not make
// the walk run forever), a link to nothing is a warning that keeps the exit
// code, and --no-follow leaves every link out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;

struct ExpectedFile {
  const char* path;  // below the extraction folder
  const char* content;
};

struct LinkCase {
  const char* name;
  void (*addLinks)(const fs::path& root);  // root holds src/docs and src/outside
  std::vector<std::string> options;
  const char* warning;  // a part of the one "warning: " line expected; "" when none
  std::vector<ExpectedFile> extracted;  // regular files, not links, with their content
  std::vector<const char*> absent;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

void linkToFile(const fs::path& root) { fs::create_symlink("manual.txt", root / "src/docs/latest.txt"); }
void linkToFolder(const fs::path& root) { fs::create_directory_symlink("../outside/guide", root / "src/docs/guide"); }
void linkToParent(const fs::path& root) { fs::create_directory_symlink("..", root / "src/docs/sub/up"); }
void danglingLink(const fs::path& root) { fs::create_symlink("nowhere", root / "src/docs/broken"); }

const LinkCase linkCases[] = {
    {"LinkToAFileIsStoredAsTheFile", linkToFile, {}, "",
     {{"docs/manual.txt", "the manual\n"}, {"docs/latest.txt", "the manual\n"}}, {}},
    {"LinkToAFolderIsStoredAsAFolderOfItsName", linkToFolder, {}, "",
     {{"docs/guide/intro.txt", "the guide\n"}, {"docs/guide/deep/step.txt", "a step\n"}}, {}},
    {"LinkToAParentIsLeftOutAndEnds", linkToParent, {},
     "src/docs/sub/up: leads back to src/docs, which holds it (a loop); left out",
     {{"docs/sub/note.txt", "a note\n"}}, {"docs/sub/up"}},
    // The loop closes only through a followed folder link.
    {"LoopThroughALinkedFolderIsLeftOut",
     [](const fs::path& root) {
       linkToFolder(root);
       fs::create_directory_symlink("../../docs", root / "src/outside/guide/home");
     },
     {}, "src/docs/guide/home: leads back to src/docs, which holds it (a loop); left out",
     {{"docs/guide/intro.txt", "the guide\n"}}, {"docs/guide/home"}},
    {"DanglingLinkIsAWarningOnly", danglingLink, {},
     "src/docs/broken: a symbolic link to nowhere, which does not exist; left out",
     {{"docs/manual.txt", "the manual\n"}}, {"docs/broken"}},
    {"NoFollowLeavesEveryLinkOut",
     [](const fs::path& root) {
       linkToFile(root);
       linkToFolder(root);
       linkToParent(root);
       danglingLink(root);
     },
     {"--no-follow"}, "4 symbolic links left out (--no-follow)",
     {{"docs/manual.txt", "the manual\n"}, {"docs/sub/note.txt", "a note\n"}},
     {"docs/latest.txt", "docs/guide", "docs/sub/up", "docs/broken"}},
};

class VekpackLinks : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_.path("src/docs/sub"));
    fs::create_directories(scratch_.path("src/outside/guide/deep"));
    writeWholeFile(scratch_.path("src/docs/manual.txt"), "the manual\n");
    writeWholeFile(scratch_.path("src/docs/sub/note.txt"), "a note\n");
    writeWholeFile(scratch_.path("src/outside/guide/intro.txt"), "the guide\n");
    writeWholeFile(scratch_.path("src/outside/guide/deep/step.txt"), "a step\n");
    GetParam().addLinks(scratch_.root());
  }

  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch_.root().string());
  }

  ScratchFolder scratch_;
};

TEST_P(VekpackLinks, ArchiveHoldsWhatTheLinksLeadToAsRealEntries) {
  const LinkCase& c = GetParam();
  std::vector<std::string> arguments = {"a"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {"docs.vek", "src/docs"});
  ProgramResult added = vekpack(arguments);
  ASSERT_FALSE(added.timedOut) << "the walk did not end";
  EXPECT_EQ(added.exitCode, 0) << added.errors;
  if (c.warning[0] == 0) {
    EXPECT_EQ(added.errors, "");
  } else {
    EXPECT_EQ(added.errors, "warning: " + std::string(c.warning) + "\n");
  }

  ProgramResult extracted = vekpack({"x", "docs.vek", "out"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  for (const ExpectedFile& file : c.extracted) {
    const std::string path = scratch_.path(std::string("out/") + file.path);
    EXPECT_EQ(readWholeFile(path), file.content) << file.path;
    for (fs::path part = fs::path(file.path); !part.empty(); part = part.parent_path()) {
      EXPECT_FALSE(fs::is_symlink(scratch_.root() / "out" / part)) << part << " extracted as a link";
    }
  }
  for (const char* path : c.absent) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch_.path(std::string("out/") + path)))) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, VekpackLinks, ::testing::ValuesIn(linkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
