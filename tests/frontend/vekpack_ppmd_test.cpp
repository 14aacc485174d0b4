// vekpack's PPMd coder as a user meets it: --method ppmd, lz and auto,
// solid and not, with the model's order and memory, round-trip through
// `vekpack t` and `vekpack x` (the engine's own driver); the listing names
// the coder; text packs smaller than with LZ; the model's memory is the
// archive's choice and a heap that refuses it is the memory error; bad
// values are refused.
#include <gtest/gtest.h>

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

// Prose-like text: words of a small vocabulary, common ones more often.
std::string prose(size_t size, uint32_t seed) {
  static const char* const words[] = {"the",   "of",      "and",    "to",     "archive", "module", "extract",
                                      "files", "folder",  "script", "packed", "setup",   "when",   "user",
                                      "runs",  "program", "text",   "shows",  "dialog",  "path"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    double pick = std::generate_canonical<double, 32>(random);
    text += words[static_cast<size_t>(pick * pick * (sizeof words / sizeof words[0]))];
    text += random() % 9 == 0 ? ".\n" : " ";
  }
  return text;
}

std::string noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class VekpackPpmd : public ::testing::Test {
 protected:
  ProgramResult vekpack(const std::vector<std::string>& arguments) {
    return runProgram(vekpackProgram, arguments, scratch.root().string());
  }
  std::string at(const std::string& relative) const { return scratch.path(relative); }
  uint64_t sizeOf(const std::string& relative) const { return fs::file_size(at(relative)); }
  // The Method column of the listing's line for this name.
  std::string methodOf(const std::string& listing, const std::string& name) {
    size_t line = listing.find(name + "\n");
    if (line == std::string::npos) return "(not listed)";
    size_t start = listing.rfind('\n', line) + 1;
    std::string text = listing.substr(start, line - start);
    // Size, Packed, date, time, Attr, Method, Flags, Name.
    std::vector<std::string> fields;
    for (size_t at = 0; at < text.size();) {
      size_t begin = text.find_first_not_of(' ', at);
      if (begin == std::string::npos) break;
      size_t end = text.find(' ', begin);
      fields.push_back(text.substr(begin, end - begin));
      at = end == std::string::npos ? text.size() : end;
    }
    return fields.size() > 5 ? fields[5] : "(short line)";
  }
  void makeTree() {
    fs::create_directories(at("src/docs/empty"));
    writeWholeFile(at("src/docs/guide.txt"), prose(300000, 1));
    writeWholeFile(at("src/docs/notes.txt"), prose(20000, 2));
    writeWholeFile(at("src/docs/blank.txt"), "");
    writeWholeFile(at("src/noise.bin"), noise(70000, 3));
    // Machine code: the first 300 KB of an executable.
    std::string program = readWholeFile("/usr/bin/bash");
    writeWholeFile(at("src/bash"), program.substr(0, 300000));
  }

  ScratchFolder scratch;
};

struct MethodCase {
  const char* name;
  std::vector<std::string> options;
  const char* textMethod;  // the listing's Method for guide.txt
  const char* bashMethod;  // and for the executable
};
void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.name; }

class VekpackPpmdMethods : public VekpackPpmd, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(VekpackPpmdMethods, TreeRoundTripsThroughTheEngine) {
  makeTree();
  std::vector<std::string> add = {"a"};
  add.insert(add.end(), GetParam().options.begin(), GetParam().options.end());
  add.insert(add.end(), {"tree.vek", "src"});
  ProgramResult added = vekpack(add);
  ASSERT_EQ(added.exitCode, 0) << added.errors;

  EXPECT_EQ(vekpack({"t", "tree.vek"}).exitCode, 0);
  ProgramResult extracted = vekpack({"x", "tree.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(extracted.errors, "");
  EXPECT_EQ(compareTrees(at("src"), at("restored/src")), "");

  ProgramResult listed = vekpack({"l", "tree.vek"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  EXPECT_EQ(methodOf(listed.output, "src/docs/guide.txt"), GetParam().textMethod) << listed.output;
  EXPECT_EQ(methodOf(listed.output, "src/bash"), GetParam().bashMethod) << listed.output;
  EXPECT_EQ(methodOf(listed.output, "src/noise.bin"), GetParam().name[0] == 'S' ? GetParam().bashMethod : "stored")
      << listed.output;
}

const MethodCase methodCases[] = {
    {"Ppmd", {"--method", "ppmd"}, "ppmd/36", "ppmd/36"},
    {"Auto", {"--method=auto"}, "ppmd/36", "m3/36"},
    {"Lz", {"--method", "lz", "--format-version", "29"}, "m3/29", "m3/29"},
    {"SolidPpmd", {"-s", "--method", "ppmd", "--ppmd-order", "16"}, "ppmd/36", "ppmd/36"},
    // The stream's first file is the executable: LZ for the whole stream.
    {"SolidAutoFollowsTheFirstFile", {"-s", "--method", "auto"}, "m3/36", "m3/36"},
    {"SolidHighOrderSmallModel", {"-s", "--method", "ppmd", "--ppmd-order=64", "--ppmd-mem=1"}, "ppmd/36",
     "ppmd/36"},
};
INSTANTIATE_TEST_SUITE_P(Methods, VekpackPpmdMethods, ::testing::ValuesIn(methodCases),
                         [](const ::testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

TEST_F(VekpackPpmd, TextPacksSmallerThanWithLz) {
  writeWholeFile(at("guide.txt"), prose(400000, 4));
  ASSERT_EQ(vekpack({"a", "-m5", "--method", "lz", "lz.vek", "guide.txt"}).exitCode, 0);
  ASSERT_EQ(vekpack({"a", "--method", "ppmd", "ppmd.vek", "guide.txt"}).exitCode, 0);
  EXPECT_LT(sizeOf("ppmd.vek") * 10, sizeOf("lz.vek") * 9);
}

TEST_F(VekpackPpmd, EncryptedPpmdFilesComeBack) {
  makeTree();
  ProgramResult added = vekpack({"a", "-s", "--method", "ppmd", "-psecret words", "tree.vek", "src"});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  ProgramResult extracted = vekpack({"x", "-psecret words", "tree.vek", "restored"});
  ASSERT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(compareTrees(at("src"), at("restored/src")), "");
}

// The model's memory is what the archive asks for (1 to 256 MB), taken
// from the heap when extracting. Under a 96 MB address space the smaller
// models extract, the larger ones are the memory error rather than a crash,
// and the same archives extract without the limit.
TEST_F(VekpackPpmd, ModelMemoryIsTheArchivesChoice) {
#ifdef VEK_SANITIZED
  // ASan's shadow memory alone is terabytes of address space: the capped
  // program could not start, so the case runs only in the normal builds.
  GTEST_SKIP() << "a 96 MB address-space cap cannot hold AddressSanitizer's shadow memory";
#endif
#ifdef VEK_TEST_EMULATOR
  // The cap would fall on the emulator, which reserves its own memory (its
  // code cache alone is 128 MB) and maps the program's beside it.
  GTEST_SKIP() << "an address-space cap limits " VEK_TEST_EMULATOR " itself, not the program it runs";
#endif
  const std::string text = prose(200000, 5);
  writeWholeFile(at("guide.txt"), text);
  constexpr rlim_t addressSpace = rlim_t{96} << 20;
  struct MemoryCase {
    const char* megabytes;
    int exitCode;
  };
  const MemoryCase cases[] = {{"1", 0}, {"64", 0}, {"128", 8}, {"256", 8}};
  for (const MemoryCase& memory : cases) {
    const std::string archive = std::string("model") + memory.megabytes + ".vek";
    const std::string limited = std::string("limited") + memory.megabytes;
    ProgramResult added = vekpack({"a", "--method", "ppmd", "--ppmd-mem", memory.megabytes, archive, "guide.txt"});
    ASSERT_EQ(added.exitCode, 0) << added.errors;

    ProgramResult extracted = runProgram(vekpackProgram, {"x", archive, limited}, scratch.root().string(),
                                         InputKind::none, 60000, addressSpace);
    EXPECT_EQ(extracted.exitCode, memory.exitCode) << memory.megabytes << " MB: " << extracted.errors;
    if (memory.exitCode == 0) {
      EXPECT_EQ(extracted.errors, "") << memory.megabytes << " MB";
      EXPECT_EQ(readWholeFile(at(limited + "/guide.txt")), text) << memory.megabytes << " MB";
    } else {
      EXPECT_EQ(extracted.errors, "ERROR: Not enough memory\n") << memory.megabytes << " MB";
    }

    const std::string unlimited = std::string("unlimited") + memory.megabytes;
    ProgramResult again = vekpack({"x", archive, unlimited});
    EXPECT_EQ(again.exitCode, 0) << memory.megabytes << " MB: " << again.errors;
    EXPECT_EQ(readWholeFile(at(unlimited + "/guide.txt")), text) << memory.megabytes << " MB";
  }
}

TEST_F(VekpackPpmd, BadValuesAreRefused) {
  writeWholeFile(at("file.txt"), "x");
  struct Refusal {
    std::vector<std::string> options;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"--method", "zip"}, "is not lz, ppmd or auto"},
      {{"--method"}, "the option --method needs a value"},
      {{"--ppmd-order", "1"}, "is not one of 2 to 16, or 19 to 64"},
      {{"--ppmd-order=17"}, "is not one of 2 to 16, or 19 to 64"},
      {{"--ppmd-order", "67"}, "is not one of 2 to 16, or 19 to 64"},
      {{"--ppmd-mem", "0"}, "is not 1 to 256"},
      {{"--ppmd-mem=257"}, "is not 1 to 256"},
      {{"--ppmd-mem", "16MB"}, "is not 1 to 256"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> add = {"a"};
    add.insert(add.end(), refusal.options.begin(), refusal.options.end());
    // A missing value takes no further word.
    if (refusal.options.size() > 1 || refusal.options[0].find('=') != std::string::npos) {
      add.insert(add.end(), {"bad.vek", "file.txt"});
    }
    ProgramResult added = vekpack(add);
    EXPECT_EQ(added.exitCode, 2) << refusal.options[0];
    EXPECT_NE(added.errors.find(refusal.message), std::string::npos) << added.errors;
    EXPECT_FALSE(fs::exists(at("bad.vek")));
  }
}

}  // namespace
