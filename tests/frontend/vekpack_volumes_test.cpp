// Volume sets as a user makes and reads them: `vekpack a -v` splits a real
// folder into volumes under both naming schemes, and `vekpack x/t/l` and
// the Linux module read the set back, from any of its volumes. A missing
// volume is asked for on a terminal, and never waited for without one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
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
constexpr uint64_t volumeSize = 16 * 1024;

std::string noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, 0);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class VekpackVolumes : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(at("src/app"));
    makeSampleTree(at("src/app"), TreeShape{3, 12, 31});
    writeWholeFile(at("src/app/big.bin"), noise(3 * volumeSize + 5000, 7));
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }
  ProgramResult vekpack(const std::vector<std::string>& arguments, InputKind input = InputKind::none) {
    return runProgram(vekpackProgram, arguments, scratch.root().string(), input);
  }
  // The volumes made from the name the user gave, in order.
  std::vector<std::string> volumesBeside(const std::vector<std::string>& expectedNames) const {
    std::vector<std::string> found;
    for (const std::string& name : expectedNames) {
      if (fs::exists(at(name))) found.push_back(name);
    }
    return found;
  }

  ScratchFolder scratch;
};

struct SetCase {
  const char* name;
  std::vector<std::string> options;
  std::string target;
  std::vector<std::string> volumes;  // the first four volume names
};

void PrintTo(const SetCase& set, std::ostream* out) { *out << set.name; }

class VekpackVolumeSets : public VekpackVolumes, public ::testing::WithParamInterface<SetCase> {};

// The set is written in volumes of at most the size asked for, named by the
// scheme, and read back whole from a volume in its middle.
TEST_P(VekpackVolumeSets, SplitAndReadBackFromAnyVolume) {
  const SetCase& set = GetParam();
  std::vector<std::string> arguments = {"a", "-v", "16k"};
  arguments.insert(arguments.end(), set.options.begin(), set.options.end());
  arguments.push_back(set.target);
  arguments.push_back("src/app");
  ProgramResult made = vekpack(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  ASSERT_EQ(volumesBeside(set.volumes), set.volumes);
  for (const std::string& volume : set.volumes) EXPECT_LE(fs::file_size(at(volume)), volumeSize) << volume;
  if (set.target != set.volumes[0]) {
    EXPECT_FALSE(fs::exists(at(set.target))) << "no unsplit archive is left";
  }

  ProgramResult extracted = vekpack({"x", "-psecret", set.volumes[2], "out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.output << extracted.errors;
  const std::string said = extracted.output + extracted.errors;
  EXPECT_NE(said.find(set.volumes[2] + " is a later volume of a set: reading the set from its first volume, "),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("/" + set.volumes[0] + "\n"), std::string::npos) << said;
  EXPECT_EQ(compareTrees(at("src"), at("out")), "");

  ProgramResult tested = vekpack({"t", "-psecret", set.volumes[1]});
  EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
  ProgramResult listed = vekpack({"l", "-psecret", set.volumes[0]});
  EXPECT_EQ(listed.exitCode, 0) << listed.errors;
  // The big file is listed once, with the packed bytes of all its parts.
  EXPECT_EQ(listed.output.find(" app/big.bin\n"), listed.output.rfind(" app/big.bin\n")) << listed.output;
  EXPECT_NE(listed.output.find(std::to_string(3 * volumeSize + 5000) + " "), std::string::npos) << listed.output;
}

const SetCase setCases[] = {
    {"NewNames", {}, "set.vek", {"set.part1.vek", "set.part2.vek", "set.part3.vek", "set.part4.vek"}},
    {"OldNames", {"--old-volume-names"}, "set.vek", {"set.vek", "set.v00", "set.v01", "set.v02"}},
    {"Stored", {"-m0"}, "set.vek", {"set.part1.vek", "set.part2.vek", "set.part3.vek", "set.part4.vek"}},
    {"Solid", {"-s"}, "set.vek", {"set.part1.vek", "set.part2.vek", "set.part3.vek", "set.part4.vek"}},
    {"EncryptedHeaders", {"-hpsecret"}, "set.vek", {"set.part1.vek", "set.part2.vek", "set.part3.vek", "set.part4.vek"}},
};

INSTANTIATE_TEST_SUITE_P(Schemes, VekpackVolumeSets, ::testing::ValuesIn(setCases),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

struct ModuleCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> volumes;
};

void PrintTo(const ModuleCase& set, std::ostream* out) { *out << set.name; }

class ModuleVolumeSets : public VekpackVolumes, public ::testing::WithParamInterface<ModuleCase> {};

// A self-extracting set: the module is the first volume and finds the
// others beside itself by the names it derives.
TEST_P(ModuleVolumeSets, ModuleExtractsTheWholeSet) {
  const ModuleCase& set = GetParam();
  std::vector<std::string> arguments = {"a", "--sfx", moduleProgram, "-v", "16k"};
  arguments.insert(arguments.end(), set.options.begin(), set.options.end());
  arguments.push_back("setup");
  arguments.push_back("src/app");
  ProgramResult made = vekpack(arguments);
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  ASSERT_EQ(volumesBeside(set.volumes), set.volumes);
  struct stat info;
  ASSERT_EQ(stat(at(set.volumes[0]).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  fs::create_directories(at("run"));
  ProgramResult ran = runProgram(at(set.volumes[0]), {}, at("run"));
  EXPECT_EQ(ran.exitCode, 0) << ran.output << ran.errors;
  EXPECT_EQ(compareTrees(at("src"), at("run")), "");
}

const ModuleCase moduleCases[] = {
    {"NewNames", {}, {"setup.part1", "setup.part2", "setup.part3", "setup.part4"}},
    {"OldNames", {"--old-volume-names"}, {"setup", "setup.v00", "setup.v01", "setup.v02"}},
};

INSTANTIATE_TEST_SUITE_P(Schemes, ModuleVolumeSets, ::testing::ValuesIn(moduleCases),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

// A volume moved away is asked for on the terminal; the path typed there is
// read, and the set goes on from it.
TEST_F(VekpackVolumes, MovedVolumeIsTypedAtTheQuestion) {
  ASSERT_EQ(vekpack({"a", "-m0", "-v", "16k", "set.vek", "src/app"}).exitCode, 0);
  // The volumes after the first moved together: the first names the second
  // by the path typed, and the rest are found beside it.
  fs::create_directories(at("moved"));
  for (int k = 2; fs::exists(at("set.part" + std::to_string(k) + ".vek")); k++) {
    const std::string name = "set.part" + std::to_string(k) + ".vek";
    fs::rename(at(name), at("moved/" + name));
  }
  ASSERT_TRUE(fs::exists(at("moved/set.part3.vek")));
  TerminalSession session(vekpackProgram, {"x", "set.part1.vek", "out"}, scratch.root().string());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("Next volume: " + at("set.part2.vek"))) << session.transcript();
  ASSERT_TRUE(session.expect("to give up: ")) << session.transcript();
  // Enter alone looks again, and asks again while it is missing.
  session.type("\n");
  ASSERT_TRUE(session.expect("to give up: ")) << session.transcript();
  session.type(at("moved/set.part2.vek") + "\n");
  EXPECT_EQ(session.finish(), 0) << session.transcript();
  EXPECT_NE(session.transcript().find("Extracting from set.part3.vek"), std::string::npos) << session.transcript();
  EXPECT_EQ(compareTrees(at("src"), at("out")), "");
}

// Giving up at the question: the file whose data ran into the missing
// volume fails its CRC and is deleted.
TEST_F(VekpackVolumes, GivingUpAtTheQuestionDeletesTheSplitFile) {
  // big.bin alone runs through four volumes.
  ASSERT_EQ(vekpack({"a", "-m0", "-v", "16k", "set.vek", "src/app/big.bin"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(at("set.part4.vek")));
  fs::remove(at("set.part3.vek"));
  TerminalSession session(vekpackProgram, {"x", "set.part1.vek", "out"}, scratch.root().string());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.expect("to give up: ")) << session.transcript();
  session.type("\x04");
  EXPECT_EQ(session.finish(), 3) << session.transcript();
  EXPECT_NE(session.transcript().find("The required volume is absent"), std::string::npos) << session.transcript();
  EXPECT_NE(session.transcript().find("CRC failed in big.bin"), std::string::npos) << session.transcript();
  EXPECT_FALSE(fs::exists(at("out/big.bin")));
}

// Without a terminal nobody is asked: the volume is absent at once, for
// vekpack and for the module alike, even with an input that never ends.
TEST_F(VekpackVolumes, WithoutATerminalAMissingVolumeIsAbsentAtOnce) {
  ASSERT_EQ(vekpack({"a", "-m0", "-v", "16k", "set.vek", "src/app/big.bin"}).exitCode, 0);
  ASSERT_EQ(vekpack({"a", "-m0", "--sfx", moduleProgram, "-v", "16k", "setup", "src/app/big.bin"}).exitCode, 0);
  fs::remove(at("set.part2.vek"));
  fs::remove(at("setup.part2"));

  ProgramResult extracted = vekpack({"x", "set.part1.vek", "out"}, InputKind::heldOpen);
  EXPECT_FALSE(extracted.timedOut);
  EXPECT_EQ(extracted.exitCode, 3) << extracted.errors;
  EXPECT_NE(extracted.errors.find("The required volume is absent"), std::string::npos) << extracted.errors;

  fs::create_directories(at("run"));
  ProgramResult ran = runProgram(at("setup.part1"), {}, at("run"), InputKind::heldOpen);
  EXPECT_FALSE(ran.timedOut);
  EXPECT_EQ(ran.exitCode, 3) << ran.errors;
  EXPECT_NE(ran.errors.find("The required volume is absent"), std::string::npos) << ran.errors;
}

// A later volume whose first is not beside it is named, not guessed at.
TEST_F(VekpackVolumes, LaterVolumeWithoutItsFirstNamesTheFirst) {
  ASSERT_EQ(vekpack({"a", "-v", "16k", "set.vek", "src/app"}).exitCode, 0);
  fs::remove(at("set.part1.vek"));
  ProgramResult listed = vekpack({"l", "set.part2.vek"});
  EXPECT_EQ(listed.exitCode, 6);
  EXPECT_NE(listed.errors.find("set.part2.vek is a later volume of a set, and its first volume (set.part1.vek) is not beside it"),
            std::string::npos)
      << listed.errors;
}

// Sizes: k, m and g suffixes; too small for the headers, or not a size, is refused.
TEST_F(VekpackVolumes, VolumeSizeIsCheckedBeforeAnythingIsWritten) {
  for (const char* size : {"100", "1023", "12x", "k", "2kb"}) {
    ProgramResult refused = vekpack({"a", "-v", size, "set.vek", "src/app"});
    EXPECT_EQ(refused.exitCode, 2) << size << ": " << refused.errors;
    EXPECT_NE(refused.errors.find("-v"), std::string::npos) << refused.errors;
  }
  EXPECT_FALSE(fs::exists(at("set.part1.vek")));
  ProgramResult one = vekpack({"a", "-v", "1m", "set.vek", "src/app"});
  EXPECT_EQ(one.exitCode, 0) << one.errors;
  EXPECT_TRUE(fs::exists(at("set.part1.vek")));
  EXPECT_FALSE(fs::exists(at("set.part2.vek")));
}

}  // namespace
