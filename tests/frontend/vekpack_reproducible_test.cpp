// Reproducible archives: the same tree, made twice in different ways
// (files created in another order, so the folders list them differently;
// another umask; other modification times after the epoch; another time
// zone; the PATHs in another order), must pack to the same bytes with
// SOURCE_DATE_EPOCH or --reproducible, plain, solid, as a self-extracting
// file and in volumes. The listing shows the times set back to the epoch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "packing_workspace.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

constexpr time_t epoch = 1600000000;          // 2020-09-13 12:26:40 UTC
constexpr time_t beforeEpoch = 1500000000;    // 2017-07-14 02:40:00 UTC
const std::vector<std::string> treeFolders = {"app/bin", "app/docs", "app/empty", "app"};
const std::vector<std::string> treeFiles = {"app/bin/run.sh", "app/data.hex",  "app/docs/guide.txt",
                                            "app/docs/readme.txt", "app/old.txt", "app/z.txt"};

// Text for most files; for data.hex 4000 hex digits from a fixed sequence,
// which pack to about half, enough to fill several 1k volumes.
std::string contentOf(const std::string& file) {
  if (file != "app/data.hex") return "content of " + file + "\n";
  std::string digits;
  uint32_t state = 777;
  for (int i = 0; i < 4000; i++) {
    state = state * 1103515245u + 12345u;
    digits += "0123456789abcdef"[(state >> 16) & 15];
  }
  return digits;
}

struct TreeVariant {
  bool reversed;
  mode_t groupBits;   // 0 or 020: what another umask would have left
  time_t newerTime;   // the time of every entry but old.txt
};

void setTime(const std::string& path, time_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The tree below folder/app, made in the variant's way.
void makeTree(PackingWorkspace& space, const std::string& folder, const TreeVariant& variant) {
  std::vector<std::string> files = treeFiles;
  if (variant.reversed) std::reverse(files.begin(), files.end());
  for (const std::string& file : files) {
    // A file created and removed first moves the real one elsewhere in the folder's list.
    if (variant.reversed) {
      space.write(folder + "/" + file + ".tmp", "x");
      fs::remove(space.at(folder + "/" + file + ".tmp"));
    }
    space.write(folder + "/" + file, contentOf(file));
    const bool executable = file.find(".sh") != std::string::npos;
    chmod(space.at(folder + "/" + file).c_str(), (executable ? 0755 : 0644) | variant.groupBits);
  }
  fs::create_directories(space.at(folder + "/app/empty"));
  for (const std::string& name : treeFolders) {
    chmod(space.at(folder + "/" + name).c_str(), 0755 | variant.groupBits);
  }
  for (const std::string& file : files) {
    const bool old = file == "app/old.txt";
    setTime(space.at(folder + "/" + file), old ? beforeEpoch : variant.newerTime, old ? 0 : 123456700);
  }
  for (const std::string& name : treeFolders) {
    setTime(space.at(folder + "/" + name), variant.newerTime, 0);
  }
}

// The files whose names begin with prefix, in name order.
std::vector<std::string> filesStartingWith(const PackingWorkspace& space, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(space.at("."))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string utcText(time_t seconds) {
  tm fields{};
  gmtime_r(&seconds, &fields);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

struct PackCase {
  const char* title;
  std::vector<std::string> options;
};

class ReproducibleArchive : public ::testing::TestWithParam<PackCase> {};

TEST_P(ReproducibleArchive, SourceDateEpochGivesTheSameBytesForTheSameTree) {
  PackingWorkspace space;
  makeTree(space, "one", {false, 0, epoch + 1000});
  makeTree(space, "two", {true, 020, epoch + 86400 * 30});

  ScopedEnvironment sourceDate("SOURCE_DATE_EPOCH", std::to_string(epoch));
  const auto pack = [&](const std::string& base, const std::string& name) {
    std::vector<std::string> arguments = {"a"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.insert(arguments.end(), {"-C", base, name, "app"});
    return space.vekpack(arguments);
  };
  ProgramResult first = pack("one", "first.vek");
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  {
    // Another time zone, given as a rule so that no zone files are needed.
    ScopedEnvironment zone("TZ", "XYZ-5:30");
    ProgramResult second = pack("two", "second.vek");
    ASSERT_EQ(second.exitCode, 0) << second.errors;
  }
  // The same number of volumes (or one file), each with the same bytes.
  const std::vector<std::string> firstFiles = filesStartingWith(space, "first");
  const std::vector<std::string> secondFiles = filesStartingWith(space, "second");
  ASSERT_EQ(firstFiles.size(), secondFiles.size());
  for (size_t i = 0; i < firstFiles.size(); i++) {
    EXPECT_EQ(firstFiles[i].substr(5), secondFiles[i].substr(6));
    EXPECT_TRUE(space.read(firstFiles[i]) == space.read(secondFiles[i])) << firstFiles[i] << " differs";
  }

  // Every time after the epoch is set back to it; an earlier one stays.
  // The only file, or the first volume (part1 sorts before part2 and part10).
  const std::string firstName = firstFiles.front();
  for (const std::string& option : GetParam().options) {
    if (option == "-v") {
      EXPECT_GE(firstFiles.size(), 3u) << "the data fills several volumes";
    }
  }
  ProgramResult listed = space.vekpack({"l", firstName});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  EXPECT_NE(listed.output.find(utcText(epoch) + "  ....A  "), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find(utcText(beforeEpoch) + "  ....A  "), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find(utcText(epoch + 1000)), std::string::npos) << listed.output;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReproducibleArchive,
                         ::testing::Values(PackCase{"Plain", {}}, PackCase{"Solid", {"-s", "-m5"}},
                                           PackCase{"SelfExtracting", {"--sfx=" VEK_SFX_CONSOLE}},
                                           PackCase{"SolidVolumes", {"-s", "-v", "1k"}}),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.title); });

TEST(ReproducibleOption, KeepsTimesButFixesOrderAndModes) {
  PackingWorkspace space;
  makeTree(space, "one", {false, 0, epoch + 1000});
  makeTree(space, "two", {true, 020, epoch + 1000});
  ScopedEnvironment noSourceDate("SOURCE_DATE_EPOCH");
  ProgramResult first = space.vekpack({"a", "--reproducible", "-C", "one", "first.vek", "app/docs", "app/bin"});
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  ProgramResult second;
  {
    ScopedEnvironment zone("TZ", "XYZ+8");
    second = space.vekpack({"a", "--reproducible", "-C", "two", "second.vek", "app/bin", "app/docs"});
  }
  ASSERT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_TRUE(space.read("first.vek") == space.read("second.vek")) << "the two archives differ";

  ProgramResult listed = space.vekpack({"l", "first.vek"});
  EXPECT_NE(listed.output.find(utcText(epoch + 1000)), std::string::npos) << listed.output;

  // The modes come back evened out: executable stays executable, no group write.
  ProgramResult extracted = space.vekpack({"x", "second.vek", "out"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  struct stat info;
  ASSERT_EQ(stat(space.at("out/bin/run.sh").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & 0100, 0u);
  EXPECT_EQ(info.st_mode & 020, 0u);
  EXPECT_EQ(space.read("out/docs/readme.txt"), "content of app/docs/readme.txt\n");
}

TEST(ReproducibleOption, RefusesAPasswordAndAMalformedEpoch) {
  PackingWorkspace space;
  space.write("src/a.txt", "a");
  ProgramResult encrypted = space.vekpack({"a", "--reproducible", "-pSecret", "e.vek", "src"});
  EXPECT_EQ(encrypted.exitCode, 2);
  EXPECT_NE(encrypted.errors.find("--reproducible cannot encrypt"), std::string::npos) << encrypted.errors;
  EXPECT_FALSE(fs::exists(space.at("e.vek")));

  ScopedEnvironment sourceDate("SOURCE_DATE_EPOCH", "1600000000.5");
  ProgramResult malformed = space.vekpack({"a", "m.vek", "src"});
  EXPECT_EQ(malformed.exitCode, 2);
  EXPECT_NE(malformed.errors.find("SOURCE_DATE_EPOCH=1600000000.5 is not a number of seconds"), std::string::npos)
      << malformed.errors;
  EXPECT_FALSE(fs::exists(space.at("m.vek")));
}

}  // namespace
