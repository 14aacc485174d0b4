// Failures of the system while an archive is extracted: the Nth read of the
// archive fails, the Nth write of an output file fails, or the disk is full
// after N bytes. They are injected through DiskFile's raw read/write seam,
// once for every N up to the number of calls a clean run makes, each run in
// a child process (the failures end the run through the fatal stop). Each
// run must end with the failure table's code and message, leave no partial
// file behind, and keep the files finished before the failure intact.
#include <gtest/gtest.h>

#include <inttypes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "extract/disk_file.h"
#include "extract/extractor.h"
#include "extraction_fixture.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "platform/platform.h"
#include "startup/error_state.h"

namespace {

namespace fs = std::filesystem;
using vek::pack::Bytes;
using vek::pack::EntryFields;

// ---- The injected failures: one call number or byte count for the whole process.

enum class Fault { read, write, diskFull };

void PrintTo(Fault fault, std::ostream* out) {
  *out << (fault == Fault::read ? "read" : fault == Fault::write ? "write" : "diskFull");
}

uint32_t readCalls = 0, writeCalls = 0;
uint64_t bytesWritten = 0;
uint64_t failAt = 0;  // the call number (read, write) or byte count (diskFull); 0 never
Fault injected = Fault::read;

bool countedRead(vek::platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  if (++readCalls == failAt && injected == Fault::read) {
    *done = 0;
    return false;
  }
  return vek::platform::readFile(file, buffer, count, done);
}

bool countedWrite(vek::platform::FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  ++writeCalls;
  if (injected == Fault::write && writeCalls == failAt) {
    *done = 0;
    return false;
  }
  if (injected == Fault::diskFull && failAt != 0 && bytesWritten + count >= failAt) {
    // The bytes that still fit get through; then the disk is full.
    uint32_t room = static_cast<uint32_t>(failAt - 1 - bytesWritten);
    bool ok = vek::platform::writeFile(file, data, room, done);
    bytesWritten += *done;
    (void)ok;
    return false;
  }
  bool ok = vek::platform::writeFile(file, data, count, done);
  bytesWritten += *done;
  return ok;
}

// ---- The archive: files in order, one spanning several writes.

struct PackedFile {
  std::string name;
  std::string content;
};

std::vector<PackedFile> packedFiles() {
  std::string large;
  for (int i = 0; large.size() < 150000; i++) large += "line " + std::to_string(i) + " of the large file\n";
  return {{"first.txt", "the first file\n"}, {"large.txt", large}, {"last.txt", "the last file\n"}};
}

// Error lines reach the parent through a pipe as they are shown, since the
// fatal stop ends the child without returning.
class PipedPrompts : public vektest::ExtractionPrompts {
 public:
  explicit PipedPrompts(int descriptor) : descriptor_(descriptor) {}
  void showMessage(const char* text, bool isError) override {
    ExtractionPrompts::showMessage(text, isError);
    if (!isError) return;
    std::string line = std::string(text) + "\n";
    ssize_t ignored = write(descriptor_, line.data(), line.size());
    (void)ignored;
  }

 private:
  int descriptor_;
};

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> errorLines;
};

class InjectedFaults : public vektest::ExtractionTest, public ::testing::WithParamInterface<Fault> {
 protected:
  void SetUp() override {
    ExtractionTest::SetUp();
    vek::pack::ArchiveWriter writer;
    writer.begin({});
    for (const PackedFile& file : packedFiles()) {
      writer.addEntry(vek::pack::storedFileFields(file.name, Bytes(file.content.begin(), file.content.end())));
    }
    writer.end();
    archive_ = scratch.path("faults.vek");
    ASSERT_TRUE(writer.saveTo(archive_));
  }
  void TearDown() override {
    vek::setRawFileIoForTests(nullptr, nullptr);
    ExtractionTest::TearDown();
  }

  // Extracts into a fresh folder in a child with the fault at `at` (0: none).
  RunResult extractWithFault(Fault fault, uint64_t at) {
    std::error_code ignored;
    fs::remove_all(scratch.path("run"), ignored);
    fs::create_directory(scratch.path("run"));
    int lines[2];
    if (pipe(lines) != 0) return {};
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      close(lines[0]);
      alarm(120);  // a hang shows as this signal, far beyond any real run
      if (chdir(scratch.path("run").c_str()) != 0) _exit(120);
      PipedPrompts piped(lines[1]);
      vek::installUiPrompts(&piped);
      readCalls = writeCalls = 0;
      bytesWritten = 0;
      injected = fault;
      failAt = at;
      vek::setRawFileIoForTests(countedRead, countedWrite);
      vek::extractArchive(archive_.c_str());
      // A clean run reports its counts on the last line.
      std::string counts = "counts " + std::to_string(readCalls) + " " + std::to_string(writeCalls) + " " +
                           std::to_string(bytesWritten) + "\n";
      ssize_t written = write(lines[1], counts.data(), counts.size());
      (void)written;
      _exit(vek::storedErrorCode());
    }
    close(lines[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(lines[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(lines[0]);
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      result.errorLines.push_back(text.substr(start, end - start));
    }
    return result;
  }

  // How many of the files, in archive order, are on disk; every file on
  // disk must hold its full content, and they must be the first ones.
  size_t intactPrefix(const std::string& what) {
    const std::vector<PackedFile> files = packedFiles();
    size_t prefix = 0;
    bool gap = false;
    for (const PackedFile& file : files) {
      const std::string path = scratch.path("run/" + file.name);
      if (!fs::exists(path)) {
        gap = true;
        continue;
      }
      EXPECT_FALSE(gap) << what << ": " << file.name << " follows a missing file";
      EXPECT_EQ(vektest::readWholeFile(path), file.content) << what << ": partial " << file.name;
      prefix++;
    }
    size_t onDisk = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path("run"))) {
      (void)entry;
      onDisk++;
    }
    EXPECT_EQ(onDisk, prefix) << what << ": a file that is not in the archive";
    return prefix;
  }

  std::string archive_;
};

TEST_P(InjectedFaults, EveryCallFailsOnceInTurn) {
  const Fault fault = GetParam();
  RunResult clean = extractWithFault(fault, 0);
  ASSERT_EQ(clean.exitCode, 0);
  ASSERT_EQ(clean.errorLines.size(), 1u);
  uint64_t reads = 0, writes = 0, bytes = 0;
  ASSERT_EQ(sscanf(clean.errorLines[0].c_str(), "counts %" SCNu64 " %" SCNu64 " %" SCNu64, &reads, &writes, &bytes), 3);
  const uint64_t last = fault == Fault::read ? reads : fault == Fault::write ? writes : bytes;
  ASSERT_GT(last, 0u);
  // The byte sweep steps through each write's edges and a few bytes inside.
  std::vector<uint64_t> points;
  if (fault == Fault::diskFull) {
    for (uint64_t at = 1; at <= last; at += at < 64 ? 1 : 4099) points.push_back(at);
    points.push_back(last);
  } else {
    for (uint64_t at = 1; at <= last; at++) points.push_back(at);
  }

  size_t previousPrefix = 0;
  for (uint64_t at : points) {
    const std::string what = "failure at " + std::to_string(at);
    RunResult result = extractWithFault(fault, at);
    ASSERT_FALSE(result.errorLines.empty()) << what << ": no message, exit code " << result.exitCode;
    if (fault == Fault::read) {
      EXPECT_EQ(result.exitCode, vek::codeFatal) << what;
      EXPECT_EQ(result.errorLines.back(), "Read error in the file " + archive_) << what;
    } else {
      EXPECT_EQ(result.exitCode, vek::codeWrite) << what;
      const std::string& line = result.errorLines.back();
      EXPECT_EQ(line.rfind("Write error in the file ", 0), 0u) << what << ": " << line;
    }
    const size_t prefix = intactPrefix(what);
    EXPECT_GE(prefix, previousPrefix) << what << ": a later failure lost a file an earlier one kept";
    // A write always belongs to a file, which then cannot be complete.
    if (fault != Fault::read) {
      EXPECT_LT(prefix, packedFiles().size()) << what;
    }
    previousPrefix = prefix;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedFaults, ::testing::Values(Fault::read, Fault::write, Fault::diskFull),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param == Fault::read    ? "Read"
                                              : info.param == Fault::write ? "Write"
                                                                           : "DiskFull");
                         });

}  // namespace
