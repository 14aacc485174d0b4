// What happens to a file or folder that stands where the archive puts one,
// run without a terminal so that nobody can be asked. The overwrite mode
// decides: the script's "Overwrite" in the Linux module, the options of
// vekpack x (none: ask, -y: replace all, -n: keep all). Both front ends
// answer through the same logic, so one table of cases serves both:
// a replaced file, a kept one, a folder that needs a file's name and a file
// that needs a folder's name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "../unit/scratch_folder.h"
#include "front_end_runs.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;


enum class Obstacle {
  file,          // pack/a.txt exists with other content
  readOnlyFile,  // the same, read-only
  fileAsFolder,  // a file named pack/sub where the archive has the (empty) folder pack/sub
  folderAsFile,  // a folder named pack/a.txt where the archive has that file
};

struct ExistingCase {
  const char* name;
  int mode;  // "Overwrite=<mode>" in the script; vekpack: 0 no option, 1 -y, 2 -n
  Obstacle obstacle;
  bool replaced;          // the archive's entry took the obstacle's place
  int exitCode;
  const char* errorLine;  // the one error line expected, "" for none
  bool keptUnasked;       // vekpack says the file was kept for want of a terminal
};

const char oldContent[] = "old A";
const char newContent[] = "new content A";

class ExistingFiles : public ::testing::TestWithParam<std::tuple<ExistingCase, FrontEnd>> {
 protected:
  std::string at(const std::string& relative) const { return scratch_.path(relative); }

  // The archive of the folder pack (a.txt, b.txt, the empty folder sub): a self-extracting file
  // with the case's "Overwrite" for the module, a plain archive for vekpack.
  void makeArchive(const ExistingCase& c, FrontEnd frontEnd) {
    fs::create_directories(at("src/pack/sub"));
    writeWholeFile(at("src/pack/a.txt"), newContent);
    writeWholeFile(at("src/pack/b.txt"), "new content B");
    ProgramResult made = packForFrontEnd(scratch_, frontEnd, c.mode);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  void placeObstacle(Obstacle obstacle) {
    fs::create_directories(at("target/pack"));
    switch (obstacle) {
      case Obstacle::file:
        writeWholeFile(at("target/pack/a.txt"), oldContent);
        break;
      case Obstacle::readOnlyFile:
        writeWholeFile(at("target/pack/a.txt"), oldContent);
        chmod(at("target/pack/a.txt").c_str(), 0444);
        break;
      case Obstacle::fileAsFolder:
        writeWholeFile(at("target/pack/sub"), oldContent);
        break;
      case Obstacle::folderAsFile:
        fs::create_directories(at("target/pack/a.txt"));
        writeWholeFile(at("target/pack/a.txt/inner.txt"), oldContent);
        break;
    }
  }

  // Standard input is a pipe nobody writes to: a question would wait for ever.
  ProgramResult extract(const ExistingCase& c, FrontEnd frontEnd) {
    return extractWithFrontEnd(scratch_, frontEnd, c.mode);
  }

  // The name the obstacle holds, relative to the target folder.
  static std::string obstacleName(Obstacle obstacle) {
    return obstacle == Obstacle::fileAsFolder ? "pack/sub" : "pack/a.txt";
  }

  ScratchFolder scratch_;
};

TEST_P(ExistingFiles, FollowTheOverwriteMode) {
  const ExistingCase& c = std::get<0>(GetParam());
  const FrontEnd frontEnd = std::get<1>(GetParam());
  makeArchive(c, frontEnd);
  placeObstacle(c.obstacle);

  ProgramResult result = extract(c, frontEnd);
  ASSERT_FALSE(result.timedOut) << "waited for an answer";
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;

  switch (c.obstacle) {
    case Obstacle::file:
    case Obstacle::readOnlyFile:
      EXPECT_EQ(readWholeFile(at("target/pack/a.txt")), c.replaced ? newContent : oldContent);
      break;
    case Obstacle::fileAsFolder:
      if (c.replaced) {
        EXPECT_TRUE(fs::is_directory(at("target/pack/sub")));
      } else {
        ASSERT_TRUE(fs::is_regular_file(at("target/pack/sub")));
        EXPECT_EQ(readWholeFile(at("target/pack/sub")), oldContent);
      }
      EXPECT_EQ(readWholeFile(at("target/pack/a.txt")), newContent);
      break;
    case Obstacle::folderAsFile:
      // A file never takes a folder's place.
      ASSERT_TRUE(fs::is_directory(at("target/pack/a.txt")));
      EXPECT_EQ(readWholeFile(at("target/pack/a.txt/inner.txt")), oldContent);
      break;
  }
  // The file that stands in nobody's way is extracted in every case.
  EXPECT_EQ(readWholeFile(at("target/pack/b.txt")), "new content B");

  if (c.errorLine[0] == 0) {
    EXPECT_EQ(result.errors, "");
  } else {
    EXPECT_NE(result.errors.find(std::string("ERROR: ") + c.errorLine + "\n"), std::string::npos) << result.errors;
  }
  // The module without a terminal runs silently: plain lines are vekpack's alone.
  if (frontEnd == FrontEnd::vekpack) {
    const std::string keptLine = "Kept the existing " + obstacleName(c.obstacle) + ": there is no terminal";
    EXPECT_EQ(result.output.find(keptLine) != std::string::npos, c.keptUnasked) << result.output;
  }
}

const ExistingCase existingCases[] = {
    {"FileAsk", 0, Obstacle::file, false, 0, "", true},
    {"FileReplace", 1, Obstacle::file, true, 0, "", false},
    {"FileKeep", 2, Obstacle::file, false, 0, "", false},
    {"ReadOnlyFileAsk", 0, Obstacle::readOnlyFile, false, 0, "", true},
    {"ReadOnlyFileReplace", 1, Obstacle::readOnlyFile, true, 0, "", false},
    {"ReadOnlyFileKeep", 2, Obstacle::readOnlyFile, false, 0, "", false},
    {"FileAsFolderAsk", 0, Obstacle::fileAsFolder, false, 9, "Cannot create folder pack/sub", true},
    {"FileAsFolderReplace", 1, Obstacle::fileAsFolder, true, 0, "", false},
    {"FileAsFolderKeep", 2, Obstacle::fileAsFolder, false, 9, "Cannot create folder pack/sub", false},
    {"FolderAsFileAsk", 0, Obstacle::folderAsFile, false, 0, "", true},
    {"FolderAsFileReplace", 1, Obstacle::folderAsFile, false, 9, "Cannot create pack/a.txt", false},
    {"FolderAsFileKeep", 2, Obstacle::folderAsFile, false, 0, "", false},
};

INSTANTIATE_TEST_SUITE_P(
    Modes, ExistingFiles, ::testing::Combine(::testing::ValuesIn(existingCases),
                                             ::testing::Values(FrontEnd::module, FrontEnd::vekpack)),
    [](const ::testing::TestParamInfo<std::tuple<ExistingCase, FrontEnd>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FrontEnd::module ? "Module" : "Vekpack");
    });

}  // namespace
