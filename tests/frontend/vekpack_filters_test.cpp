// vekpack's filters as a user meets them: x86-64 programs packed through
// the x86-64 filter (E8E9 and RIP-relative operands), pictures through RGB
// or Delta, sound through Audio, record files through Delta come back byte
// for byte through `vekpack x` (solid or not, whole files across many
// filter blocks, a solid file whose first bytes were taken early),
// `vekpack l --filters` flags them with F and nothing else, and
// --no-filters packs the same files without any.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../unit/media_samples.h"
#include "../unit/scratch_folder.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;

struct FilterCase {
  const char* name;
  bool solid;
  bool filters;
};

const FilterCase filterCases[] = {
    {"Separate", false, true},
    {"Solid", true, true},
    {"SeparateWithoutFilters", false, false},
    {"SolidWithoutFilters", true, false},
};

class VekpackFilters : public ::testing::TestWithParam<FilterCase> {
 protected:
  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch.root().string());
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }
  // The Flags column of the listing's line for this name.
  static std::string flagsOf(const std::string& listing, const std::string& name) {
    const size_t line = listing.find(" " + name + "\n");
    if (line == std::string::npos) return "(not listed)";
    const size_t start = listing.rfind('\n', line) + 1;
    std::vector<std::string> fields;
    std::string field;
    for (char c : listing.substr(start, line - start) + " ") {
      if (c != ' ') {
        field += c;
      } else if (!field.empty()) {
        fields.push_back(field);
        field.clear();
      }
    }
    // Size, Packed, date, time, Attr, Method, Flags.
    return fields.size() > 6 ? fields[6] : "(short line)";
  }

  ScratchFolder scratch;
};

// Programs of this machine, a text and noise: the text goes first, so that
// in a solid archive bash's first bytes are read while the text ends.
const char* const programs[] = {"/usr/bin/bash", "/usr/bin/ls", "/usr/bin/sed"};

// Pictures of odd and even widths, sound of every sample size and channel
// count the packer takes, records: each larger than a filter block.
struct MediaFile {
  const char* name;
  std::string bytes;
};
std::vector<MediaFile> mediaFiles() {
  return {
      {"odd.bmp", bitmapFile(333, 500, 24, 1)},   {"padded.bmp", bitmapFile(211, 400, 24, 2)},
      {"alpha.bmp", bitmapFile(211, 300, 32, 3)}, {"mono8.wav", waveFile(1, 8, 200000, 4)},
      {"stereo16.wav", waveFile(2, 16, 60000, 5)}, {"mono16.wav", waveFile(1, 16, 90000, 6)},
      {"records.dat", recordFile(12, 30000, 7)},
  };
}

TEST_P(VekpackFilters, ProgramsComeBackByteForByte) {
  const FilterCase& c = GetParam();
  fs::create_directories(at("src"));
  std::string text;
  for (int i = 0; text.size() < 50000; i++) text += "line " + std::to_string(i * 7919 % 1000) + " of the notes\n";
  writeWholeFile(at("src/a-notes.txt"), text);
  std::mt19937 random(8);
  std::string noise(40000, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  writeWholeFile(at("src/noise.bin"), noise);
  for (const char* program : programs) {
    writeWholeFile(at("src/" + fs::path(program).filename().string()), readWholeFile(program));
  }
  const std::vector<MediaFile> media = mediaFiles();
  for (const MediaFile& file : media) writeWholeFile(at(std::string("src/") + file.name), file.bytes);

  std::vector<std::string> add = {"a"};
  if (c.solid) add.push_back("-s");
  if (!c.filters) add.push_back("--no-filters");
  add.insert(add.end(), {"packed.vek", "src"});
  ProgramResult packed = vekpack(add);
  ASSERT_EQ(packed.exitCode, 0) << packed.errors;

  ProgramResult extracted = vekpack({"x", "packed.vek", "out"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  for (const char* name : {"a-notes.txt", "noise.bin", "bash", "ls", "sed"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(readWholeFile(at(std::string("out/src/") + name)) == readWholeFile(at(std::string("src/") + name)));
  }
  for (const MediaFile& file : media) {
    EXPECT_TRUE(readWholeFile(at(std::string("out/src/") + file.name)) == file.bytes) << file.name;
  }

  ProgramResult listing = vekpack({"l", "--filters", "packed.vek"});
  ASSERT_EQ(listing.exitCode, 0) << listing.errors;
  std::vector<std::string> filtered = {"bash", "ls", "sed"};
  for (const MediaFile& file : media) filtered.push_back(file.name);
  for (const std::string& name : filtered) {
    const std::string flags = flagsOf(listing.output, "src/" + name);
    EXPECT_EQ(flags.find('F') != std::string::npos, c.filters) << name << ": " << flags;
  }
  for (const char* name : {"a-notes.txt", "noise.bin"}) {
    EXPECT_EQ(flagsOf(listing.output, std::string("src/") + name).find('F'), std::string::npos) << name;
  }
  // A plain listing reads the headers only and flags no file.
  ProgramResult plain = vekpack({"l", "packed.vek"});
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  for (const std::string& name : filtered) {
    EXPECT_EQ(flagsOf(plain.output, "src/" + name).find('F'), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, VekpackFilters, ::testing::ValuesIn(filterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// Each filter pays for itself on its kind of file: the same file packs
// smaller with it.
TEST(VekpackFilterGain, FilesPackSmallerWithTheirFilter) {
  std::vector<MediaFile> files = mediaFiles();
  files.push_back({"ls", readWholeFile("/usr/bin/ls")});
  for (const MediaFile& file : files) {
    SCOPED_TRACE(file.name);
    ScratchFolder scratch;
    fs::create_directories(scratch.path("src"));
    writeWholeFile(scratch.path(std::string("src/") + file.name), file.bytes);
    ASSERT_EQ(runProgram(vekpackProgram, {"a", "with.vek", "src"}, scratch.root().string()).exitCode, 0);
    ASSERT_EQ(runProgram(vekpackProgram, {"a", "--no-filters", "without.vek", "src"}, scratch.root().string()).exitCode, 0);
    EXPECT_LT(fs::file_size(scratch.path("with.vek")), fs::file_size(scratch.path("without.vek")));
  }
}

}  // namespace
