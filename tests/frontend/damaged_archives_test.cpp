// Archives damaged at every offset: cut short at each length, and each byte
// inverted in turn. Small archives made by vekpack (stored, packed, solid,
// encrypted headers, and a self-extracting file with a script) are extracted
// in a child process per damage, through the engine as the module runs it:
// the script is read, then the files. Whatever the damage, the child ends
// with one of the documented exit codes (no crash, no hang), nothing appears
// beside the destination, every file it leaves holds the bytes of a packed
// file (a file whose data failed is not left behind), and every file whose
// block lies wholly before the damage is extracted intact.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../unit/extraction_fixture.h"
#include "archive/archive_reader.h"
#include "archive/comments.h"
#include "common/text.h"
#include "extract/extract_settings.h"
#include "extract/extractor.h"
#include "platform/platform.h"
#include "program_runner.h"

namespace {

using namespace vektest;
namespace fs = std::filesystem;

const std::string vekpackProgram = VEK_VEKPACK;
const std::string moduleProgram = VEK_SFX_CONSOLE;
const char password[] = "secret";

// The packed files: archived name (as the archive stores it) -> content.
const std::map<std::string, std::string> packedFiles = {
    {"src\\a.txt", "alpha alpha alpha alpha\n"},
    {"src\\b.txt", "beta gamma beta gamma beta gamma beta gamma beta gamma\n"},
    {"src\\sub\\c.txt", "c\n"},
};

struct ArchiveKind {
  const char* name;
  std::vector<std::string> options;  // for vekpack a, before the archive name
  bool module;                       // a self-extracting file: its archive part is damaged
  std::string packed;                // what is packed: "src", or one file of it
};

// The content of a packed file by the name the archive gives it ("src\a.txt",
// or "a.txt" when the file was packed alone).
const std::string& contentOf(const std::string& archivedName) {
  for (const auto& [name, content] : packedFiles) {
    const bool endsWithIt = name.size() > archivedName.size() &&
                            name.compare(name.size() - archivedName.size() - 1, std::string::npos,
                                         "\\" + archivedName) == 0;
    if (name == archivedName || endsWithIt) {
      return content;
    }
  }
  static const std::string none = "<not packed>";
  return none;
}

void PrintTo(const ArchiveKind& kind, std::ostream* out) { *out << kind.name; }

// Where each file's block (header and data) ends, by its archived name.
struct FileBlock {
  std::string name;
  int64_t end;
};

class DamagedArchives : public ExtractionTest, public ::testing::WithParamInterface<ArchiveKind> {
 protected:
  void makeArchive(const ArchiveKind& kind) {
    for (const auto& [name, content] : packedFiles) {
      std::string path = name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      fs::create_directories(fs::path(at(path)).parent_path());
      writeWholeFile(at(path), content);
    }
    writeWholeFile(at("script.txt"), "Title=Damage\nOverwrite=2\n");
    std::vector<std::string> arguments = {"a"};
    arguments.insert(arguments.end(), kind.options.begin(), kind.options.end());
    if (kind.module) arguments.insert(arguments.end(), {"--sfx=" + moduleProgram, "-z", "script.txt"});
    archive_ = at("good.vek");
    arguments.insert(arguments.end(), {archive_, kind.packed});
    ProgramResult made = runProgram(vekpackProgram, arguments, scratch.root().string());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    good_ = readWholeFile(archive_);
    ASSERT_FALSE(good_.empty());
    readLayout();
  }

  std::string at(const std::string& relative) const { return scratch.path(relative); }

  // The offset of the archive behind any module, and where each file block ends.
  void readLayout() {
    vek::ExtractSettings settings;
    vek::initExtractSettings(&settings);
    vek::copyText(settings.headerPassword, password, sizeof settings.headerPassword);
    prompts.passwordAnswer = password;
    vek::ArchiveReader reader(&settings);
    ASSERT_TRUE(reader.openExisting(archive_.c_str(), nullptr));
    ASSERT_TRUE(reader.checkArchive(false));
    archiveStart_ = reader.sfxOffset;
    while (reader.readBlockHeader() > 0) {
      if (reader.blockType == vek::blockFile && !reader.isDirectoryEntry()) {
        blocks_.push_back({reader.fileHeader.name, reader.nextBlockPos});
      }
      reader.seekToNextBlock();
    }
    ASSERT_FALSE(blocks_.empty());
    for (const FileBlock& block : blocks_) ASSERT_NE(contentOf(block.name), "<not packed>") << block.name;
  }

  // Extracts the damaged copy in a child, as the module does: the script
  // first, then every file, into a fresh folder. Returns the child's status.
  int extractInChild(const std::string& damaged) {
    std::error_code ignored;
    fs::remove_all(at("run"), ignored);
    fs::create_directory(at("run"));
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // A hang would show as this alarm, far beyond any real run.
      alarm(120);
      if (chdir(at("run").c_str()) != 0) _exit(120);
      prompts.passwordAnswer = password;
      char* script = nullptr;
      int32_t length = 0;
      if (vek::readArchiveComment(damaged.c_str(), &script, &length)) vek::platform::release(script);
      vek::extractArchive(damaged.c_str());
      _exit(vek::storedErrorCode());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // Checks one run whose damage begins at offset: the first byte that differs
  // from the good archive (or the length it was cut to).
  void checkRun(const std::string& damaged, int64_t offset, const std::string& what) {
    const int status = extractInChild(damaged);
    ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by signal " << WTERMSIG(status);
    // Nothing stands in the way on disk, so of the documented codes only
    // those of a damaged archive fit: success (a byte nobody reads), a
    // warning, the fatal error, a CRC error.
    const std::set<int> damageCodes = {0, 1, 2, 3};
    ASSERT_EQ(damageCodes.count(WEXITSTATUS(status)), 1u) << what << ": exit code " << WEXITSTATUS(status);

    std::set<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root())) {
      beside.insert(entry.path().filename().string());
    }
    ASSERT_EQ(beside, expectedBeside_) << what;

    std::set<std::string> contents;
    for (const auto& file : packedFiles) contents.insert(file.second);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(at("run"))) {
      // Asked with lstat and chmod rather than through std::filesystem: a
      // damaged time field can date a file past 2038, and the 32-bit
      // std::filesystem library stats with a 32-bit time_t, so it fails on
      // such a file (EOVERFLOW) where the program itself has no trouble.
      const std::string file = entry.path().string();
      struct stat info {};
      ASSERT_EQ(lstat(file.c_str(), &info), 0) << what << ": " << file;
      if (!S_ISREG(info.st_mode)) continue;
      ASSERT_EQ(chmod(file.c_str(), (info.st_mode & 07777) | S_IRUSR), 0) << what << ": " << file;
      ASSERT_EQ(contents.count(readWholeFile(file)), 1u) << what << ": a partial or foreign file " << file;
    }
    for (const FileBlock& block : blocks_) {
      if (block.end > offset) continue;
      std::string path = block.name;
      for (char& c : path) c = c == '\\' ? '/' : c;
      ASSERT_EQ(readWholeFile(at("run/" + path)), contentOf(block.name))
          << what << ": lost " << block.name << ", which ends at " << block.end;
    }
  }

  void SetUp() override {
    ExtractionTest::SetUp();
    makeArchive(GetParam());
    expectedBeside_ = {"dest", "run", "src", "script.txt", "good.vek", "damaged.vek"};
  }

  std::string archive_;
  std::string good_;
  int64_t archiveStart_ = 0;
  std::vector<FileBlock> blocks_;
  std::set<std::string> expectedBeside_;
};

TEST_P(DamagedArchives, CutAtEveryLength) {
  const std::string damaged = at("damaged.vek");
  writeWholeFile(damaged, good_);
  // From the longest cut down, so each step only shortens the copy.
  for (int64_t length = static_cast<int64_t>(good_.size()) - 1; length >= archiveStart_; length--) {
    ASSERT_EQ(truncate(damaged.c_str(), length), 0);
    checkRun(damaged, length, "cut to " + std::to_string(length));
    if (HasFatalFailure()) return;
  }
}

TEST_P(DamagedArchives, EveryByteInverted) {
  const std::string damaged = at("damaged.vek");
  writeWholeFile(damaged, good_);
  int descriptor = open(damaged.c_str(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  for (int64_t offset = archiveStart_; offset < static_cast<int64_t>(good_.size()); offset++) {
    const char original = good_[static_cast<size_t>(offset)];
    const char inverted = static_cast<char>(~original);
    ASSERT_EQ(pwrite(descriptor, &inverted, 1, offset), 1);
    checkRun(damaged, offset, "byte " + std::to_string(offset) + " inverted");
    ASSERT_EQ(pwrite(descriptor, &original, 1, offset), 1);
    if (HasFatalFailure()) break;
  }
  close(descriptor);
}

// Every header of the encrypted archive costs a key derivation in each run,
// so it holds one file.
const ArchiveKind archiveKinds[] = {
    {"Stored", {"-m0"}, false, "src"},
    {"Packed", {"-m3"}, false, "src"},
    {"Solid", {"-m3", "-s"}, false, "src"},
    {"EncryptedHeaders", {"-m3", std::string("-hp") + password}, false, "src/b.txt"},
    {"ModuleWithScript", {"-m3"}, true, "src"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedArchives, ::testing::ValuesIn(archiveKinds),
                         [](const ::testing::TestParamInfo<ArchiveKind>& info) { return std::string(info.param.name); });

}  // namespace
