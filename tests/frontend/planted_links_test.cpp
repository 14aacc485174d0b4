// Symbolic links planted in the destination before an extraction: a link in
// place of a folder the archive fills, in place of a file it writes, higher
// up the path, or pointing at nothing. Followed, any of them would let an
// archive write outside the destination. Both front ends share the engine,
// so one table runs through vekpack x (-y, -n) and the Linux module
// ("Overwrite=1", "Overwrite=2"): the folder outside never changes, a link
// in a file's place is replaced or kept as the overwrite mode says, and one
// in a folder's place stops that folder's entries with "Cannot create".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "../unit/scratch_folder.h"
#include "front_end_runs.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;


enum class Planted {
  folderLink,    // target/pack/sub -> outside, where the archive has the folder pack/sub
  fileLink,      // target/pack/b.txt -> outside/keep.txt
  parentLink,    // target/pack -> outside: every entry lies below the link
  danglingLink,  // target/pack/b.txt -> outside/new.txt, which does not exist
};

struct LinkCase {
  const char* name;
  Planted planted;
  int mode;  // 1 replace all (-y, "Overwrite=1"), 2 keep all (-n, "Overwrite=2")
  int exitCode;
  std::vector<std::string> errorLines;  // each expected on standard error
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const char archivedB[] = "archived B";

// Every entry below a folder: its relative name and, for a file, its bytes
// (links are listed by what they point to, not followed), with its
// permissions and modification time, which the extraction also sets by name.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
      continue;
    }
    entries[name] = entry.is_regular_file() ? readWholeFile(entry.path().string()) : "<folder>";
    entries[name] += " mode " + std::to_string(static_cast<int>(entry.status().permissions())) + " time " +
                     std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return entries;
}

class PlantedLinks : public ::testing::TestWithParam<std::tuple<LinkCase, FrontEnd>> {
 protected:
  std::string at(const std::string& relative) const { return scratch_.path(relative); }

  // The folder pack (a.txt, b.txt, sub/c.txt) as a plain archive for vekpack,
  // or as a self-extracting file with the case's "Overwrite" for the module.
  void makeArchive(int mode, FrontEnd frontEnd) {
    fs::create_directories(at("src/pack/sub"));
    writeWholeFile(at("src/pack/a.txt"), "archived A");
    writeWholeFile(at("src/pack/b.txt"), archivedB);
    writeWholeFile(at("src/pack/sub/c.txt"), "archived C");
    ProgramResult made = packForFrontEnd(scratch_, frontEnd, mode);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  void plant(Planted planted) {
    fs::create_directories(at("outside/inner"));
    writeWholeFile(at("outside/keep.txt"), "outside keep");
    writeWholeFile(at("outside/inner/c.txt"), "outside C");
    fs::create_directories(at("target"));
    if (planted != Planted::parentLink) fs::create_directories(at("target/pack"));
    switch (planted) {
      case Planted::folderLink: fs::create_directory_symlink(at("outside"), at("target/pack/sub")); break;
      case Planted::fileLink: fs::create_symlink(at("outside/keep.txt"), at("target/pack/b.txt")); break;
      case Planted::parentLink: fs::create_directory_symlink(at("outside"), at("target/pack")); break;
      case Planted::danglingLink: fs::create_symlink(at("outside/new.txt"), at("target/pack/b.txt")); break;
    }
  }

  ProgramResult extract(int mode, FrontEnd frontEnd) {
    return extractWithFrontEnd(scratch_, frontEnd, mode);
  }

  ScratchFolder scratch_;
};

TEST_P(PlantedLinks, NeverWriteThroughThem) {
  const LinkCase& c = std::get<0>(GetParam());
  const FrontEnd frontEnd = std::get<1>(GetParam());
  makeArchive(c.mode, frontEnd);
  plant(c.planted);
  const std::map<std::string, std::string> outsideBefore = snapshot(at("outside"));

  ProgramResult result = extract(c.mode, frontEnd);
  ASSERT_FALSE(result.timedOut) << "waited for an answer";
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
  EXPECT_EQ(snapshot(at("outside")), outsideBefore);
  for (const std::string& line : c.errorLines) {
    EXPECT_NE(result.errors.find("ERROR: " + line + "\n"), std::string::npos) << line << "\n" << result.errors;
  }
  if (c.errorLines.empty()) {
    EXPECT_EQ(result.errors, "");
  }

  const fs::path b = at("target/pack/b.txt");
  switch (c.planted) {
    case Planted::folderLink:
      EXPECT_TRUE(fs::is_symlink(at("target/pack/sub")));
      EXPECT_EQ(readWholeFile(b.string()), archivedB);
      break;
    case Planted::parentLink:
      EXPECT_TRUE(fs::is_symlink(at("target/pack")));
      break;
    case Planted::fileLink:
    case Planted::danglingLink:
      if (c.mode == 1) {
        ASSERT_FALSE(fs::is_symlink(b));
        EXPECT_EQ(readWholeFile(b.string()), archivedB);
      } else {
        EXPECT_TRUE(fs::is_symlink(b));
      }
      EXPECT_EQ(readWholeFile(at("target/pack/sub/c.txt")), "archived C");
      break;
  }
  if (c.planted != Planted::parentLink) {
    EXPECT_EQ(readWholeFile(at("target/pack/a.txt")), "archived A");
  }
}

const LinkCase linkCases[] = {
    {"FolderLinkReplace", Planted::folderLink, 1, 9, {"Cannot create folder pack/sub", "Cannot create pack/sub/c.txt"}},
    {"FolderLinkKeep", Planted::folderLink, 2, 9, {"Cannot create folder pack/sub", "Cannot create pack/sub/c.txt"}},
    {"FileLinkReplace", Planted::fileLink, 1, 0, {}},
    {"FileLinkKeep", Planted::fileLink, 2, 0, {}},
    {"ParentLinkReplace", Planted::parentLink, 1, 9,
     {"Cannot create folder pack", "Cannot create pack/a.txt", "Cannot create pack/sub/c.txt"}},
    {"DanglingLinkReplace", Planted::danglingLink, 1, 0, {}},
    {"DanglingLinkKeep", Planted::danglingLink, 2, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinks,
    ::testing::Combine(::testing::ValuesIn(linkCases), ::testing::Values(FrontEnd::module, FrontEnd::vekpack)),
    [](const ::testing::TestParamInfo<std::tuple<LinkCase, FrontEnd>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == FrontEnd::module ? "Module" : "Vekpack");
    });

}  // namespace
