// vekpack a --ctime / --atime and x --ctime / --atime: the creation and last
// access times are stored only when asked for, exactly (to the 100 ns the
// archive keeps), in the machine's local time like the modification time,
// clamped by SOURCE_DATE_EPOCH, and put back on extraction only when asked.
// The listing (l --json) and the times on disk are what the user sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "packing_workspace.h"

namespace {

using namespace vektest;

// One line per entry: NAME CREATED ACCESSED, "-" for a time not listed.
const char* const jsonTimes = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
for e in d['entries']:
    print(e['name'], e.get('created', '-'), e.get('accessed', '-'))
)";

struct ListedTimes {
  std::string created, accessed;
};

// ISO 8601 UTC with seven decimals, as the listing writes a time.
std::string isoText(const timespec& time) {
  tm fields{};
  gmtime_r(&time.tv_sec, &fields);
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07ldZ", fields.tm_year + 1900, fields.tm_mon + 1,
           fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, time.tv_nsec / 100);
  return text;
}

void setTimes(const std::string& path, const timespec& accessed, const timespec& modified) {
  const timespec times[2] = {accessed, modified};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec accessTimeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_atim;
}

// The birth time where the file system reports one.
bool birthTimeOf(const std::string& path, timespec* born) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) return false;
  born->tv_sec = info.stx_btime.tv_sec;
  born->tv_nsec = info.stx_btime.tv_nsec;
  return true;
}

std::map<std::string, ListedTimes> listedTimes(PackingWorkspace& space, const std::string& archive) {
  std::map<std::string, ListedTimes> times;
  ProgramResult listed = space.vekpack({"l", "--json", archive});
  EXPECT_EQ(listed.exitCode, 0) << listed.errors;
  space.write("listing.json", listed.output);
  ProgramResult parsed = runProgram("/usr/bin/python3", {"-c", jsonTimes, space.at("listing.json")});
  EXPECT_EQ(parsed.exitCode, 0) << parsed.errors << "\n" << listed.output;
  std::istringstream lines(parsed.output);
  std::string name, created, accessed;
  while (lines >> name >> created >> accessed) times[name] = {created, accessed};
  return times;
}

// A file and a folder with access and modification times of their own
// (midday in June 2020, with sub-second parts the archive keeps exactly),
// and a file last read before 1980, which the archive cannot hold.
struct SampleTree {
  timespec fileAccessed{1592222400 + 7, 123456700};
  timespec folderAccessed{1592222400 + 3600 + 2, 500};
  timespec oldAccessed{157766400, 0};  // 1975-01-01
  timespec modified{1579089600, 0};

  explicit SampleTree(PackingWorkspace& space) {
    space.write("tree/file.txt", "times\n");
    space.write("tree/old.txt", "old\n");
    setTimes(space.at("tree/file.txt"), fileAccessed, modified);
    setTimes(space.at("tree/old.txt"), oldAccessed, modified);
    setTimes(space.at("tree"), folderAccessed, modified);
  }
};

struct TimesCase {
  const char* title;
  bool creation, access;
};

class StoredTimes : public ::testing::TestWithParam<TimesCase> {};

TEST_P(StoredTimes, ListingShowsExactlyTheTimesAskedFor) {
  const TimesCase& timesCase = GetParam();
  // A zone far from UTC: the times must come back as the moments they were.
  ScopedEnvironment zone("TZ", "XYZ-5:30");
  PackingWorkspace space;
  SampleTree tree(space);
  const std::vector<std::string> paths = {"tree/file.txt", "tree/old.txt", "tree"};
  std::map<std::string, timespec> born;
  for (const std::string& path : paths) {
    timespec time;
    if (birthTimeOf(space.at(path), &time)) born[path] = time;
  }

  std::vector<std::string> arguments = {"a"};
  if (timesCase.creation) arguments.push_back("--ctime");
  if (timesCase.access) arguments.push_back("--atime");
  arguments.insert(arguments.end(), {"t.vek", "tree"});
  ProgramResult made = space.vekpack(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.errors;

  std::map<std::string, ListedTimes> listed = listedTimes(space, "t.vek");
  ASSERT_EQ(listed.size(), paths.size());
  const std::map<std::string, timespec> accessed = {{"tree/file.txt", tree.fileAccessed},
                                                    {"tree", tree.folderAccessed}};
  for (const std::string& path : paths) {
    const ListedTimes& times = listed[path];
    std::string expectedCreated = "-";
    if (timesCase.creation && born.count(path) != 0) expectedCreated = isoText(born[path]);
    EXPECT_EQ(times.created, expectedCreated) << path;
    // tree/old.txt was last read before 1980: no access time can be stored for it.
    std::string expectedAccessed = "-";
    if (timesCase.access && accessed.count(path) != 0) expectedAccessed = isoText(accessed.at(path));
    EXPECT_EQ(times.accessed, expectedAccessed) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, StoredTimes,
                         ::testing::Values(TimesCase{"None", false, false}, TimesCase{"Creation", true, false},
                                           TimesCase{"Access", false, true}, TimesCase{"Both", true, true}),
                         [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.title); });

TEST(RestoredTimes, AccessTimesComeBackOnlyWithAtime) {
  ScopedEnvironment zone("TZ", "XYZ-5:30");
  PackingWorkspace space;
  SampleTree tree(space);
  ProgramResult made = space.vekpack({"a", "--ctime", "--atime", "t.vek", "tree"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;

  // --ctime is taken on Linux too, which keeps the creation time it gives.
  ProgramResult restored = space.vekpack({"x", "--atime", "--ctime", "t.vek", "with"});
  ASSERT_EQ(restored.exitCode, 0) << restored.errors;
  ProgramResult plain = space.vekpack({"x", "t.vek", "without"});
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;

  // The times are read before anything reads the files or lists the folders.
  for (const auto& [path, expected] : std::vector<std::pair<std::string, timespec>>{
           {"tree/file.txt", tree.fileAccessed}, {"tree", tree.folderAccessed}}) {
    const timespec with = accessTimeOf(space.at("with/" + path));
    EXPECT_EQ(isoText(with), isoText(expected)) << path;
    const timespec without = accessTimeOf(space.at("without/" + path));
    EXPECT_NE(isoText(without), isoText(expected)) << path << ": restored without --atime";
  }
  EXPECT_EQ(space.read("with/tree/file.txt"), "times\n");
}

TEST(ReproducibleTimes, SourceDateEpochClampsCreationAndAccessTimes) {
  ScopedEnvironment zone("TZ", "UTC0");
  const time_t epoch = 1600000000;  // September 2020
  ScopedEnvironment sourceDate("SOURCE_DATE_EPOCH", std::to_string(epoch));
  PackingWorkspace space;
  space.write("tree/later.txt", "later\n");
  space.write("tree/earlier.txt", "earlier\n");
  const timespec later{epoch + 86400, 300}, earlier{epoch - 86400, 4400};
  setTimes(space.at("tree/later.txt"), later, later);
  setTimes(space.at("tree/earlier.txt"), earlier, earlier);
  timespec born;
  const bool birthKnown = birthTimeOf(space.at("tree/later.txt"), &born);

  ProgramResult made = space.vekpack({"a", "--ctime", "--atime", "r.vek", "tree"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  std::map<std::string, ListedTimes> listed = listedTimes(space, "r.vek");
  const timespec clamped{epoch, 0};
  EXPECT_EQ(listed["tree/later.txt"].accessed, isoText(clamped));
  EXPECT_EQ(listed["tree/earlier.txt"].accessed, isoText(earlier));
  // The file was made now, long after the epoch.
  EXPECT_EQ(listed["tree/later.txt"].created, birthKnown ? isoText(clamped) : "-");
}

}  // namespace
