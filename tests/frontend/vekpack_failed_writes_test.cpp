// `vekpack a` when the archive cannot be written whole: the disk fills up
// (a file-size limit on the program stands in for it). The archive is
// written under a temporary name beside the target and renamed over it
// only when complete, so an older archive of the same name (a plain
// archive, a self-extracting file, a set of volumes) must come out of a
// failed run byte for byte as it was, with no temporary file left beside it,
// exit code 5 and the write error naming the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../unit/scratch_folder.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

struct FailedWriteCase {
  const char* name;
  std::vector<std::string> options;  // of `vekpack a`, before the target
  const char* target;
};

void PrintTo(const FailedWriteCase& check, std::ostream* out) { *out << check.name; }

// Every file of a folder with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = readWholeFile(entry.path().string());
  }
  return files;
}

// Bytes that stay their size when stored: the run writes all of them.
std::string content(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

class VekpackFailedWrites : public ::testing::TestWithParam<FailedWriteCase> {
 protected:
  ProgramResult pack(rlim_t fileSizeLimit) {
    std::vector<std::string> arguments = {"a", "-m0"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.insert(arguments.end(), {std::string("out/") + GetParam().target, "src"});
    return runProgram(VEK_VEKPACK, arguments, scratch_.root().string(), InputKind::none, 60000, 0, fileSizeLimit);
  }

  ScratchFolder scratch_;
};

TEST_P(VekpackFailedWrites, KeepTheOlderArchiveAndLeaveNoTemporaryFile) {
  constexpr size_t oldSize = 200 * 1024;
  constexpr rlim_t limit = 2 * 1024 * 1024;
  fs::create_directories(scratch_.path("src"));
  fs::create_directories(scratch_.path("out"));
  writeWholeFile(scratch_.path("src/data.bin"), content(oldSize, 1));
  ProgramResult made = pack(0);
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const std::map<std::string, std::string> before = filesIn(scratch_.path("out"));
  ASSERT_FALSE(before.empty());
  for (const auto& file : before) ASSERT_LT(file.second.size(), limit) << file.first;

  // The new archive cannot fit below the limit.
  writeWholeFile(scratch_.path("src/data.bin"), content(2 * limit, 2));
  ProgramResult failed = pack(limit);
  EXPECT_EQ(failed.exitCode, 5) << failed.errors;
  EXPECT_NE(failed.errors.find("ERROR: Write error in the file out/" + std::string(GetParam().target)),
            std::string::npos)
      << failed.errors;
  EXPECT_EQ(filesIn(scratch_.path("out")), before) << "the older archive changed, or a file was left beside it";
}

const FailedWriteCase failedWriteCases[] = {
    {"Archive", {}, "pack.vek"},
    {"SelfExtractingFile", {"--sfx=" + std::string(VEK_SFX_CONSOLE)}, "setup"},
    {"Volumes", {"-v", "64k"}, "pack.vek"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VekpackFailedWrites, ::testing::ValuesIn(failedWriteCases),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
