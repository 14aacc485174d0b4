// DiskFile in a scratch folder: what survives on disk when a file object ends
// in each way, positions and lengths, the table of open files that the fatal
// stop empties, write retry and cancel, and the read retry on devices.
// Failing reads and writes come from the raw I/O test seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "expected_file_time.h"
#include "extract/disk_file.h"
#include "extract/file_system.h"
#include "extract/file_times.h"
#include "scratch_folder.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace {

namespace fs = std::filesystem;
using vek::DiskFile;
using vektest::readWholeFile;
using vektest::ScratchFolder;
using vektest::writeWholeFile;

// Answers the write-error box as told and keeps the message lines.
class ScriptedPrompts : public vek::UiPrompts {
 public:
  bool retryAnswer = false;
  int retryQuestions = 0;
  std::vector<std::string> lines;

  bool askPassword(int, const char*, char*, size_t) override { return false; }
  bool askNextVolume(char*) override { return false; }
  char askReplace(char*, uint64_t, uint32_t) override { return vek::replaceNo; }
  bool askRename(char*) override { return false; }
  void showMessage(const char* text, bool) override { lines.push_back(text); }
  void setProgress(uint64_t, uint64_t) override {}
  void pumpOneMessage() override {}
  bool askWriteRetry(const char*) override {
    retryQuestions++;
    return retryAnswer;
  }
  void finishAfterFatal() override {}
};

// ---- Raw I/O replacements

std::vector<uint32_t> rawCalls;  // the count of every replaced raw call, in order

// The first write puts 3 bytes on disk and then fails, as a disk that fills up does.
bool writeThreeThenFail(vek::platform::FileHandle file, const void* data, uint32_t count, uint32_t* done) {
  rawCalls.push_back(count);
  if (rawCalls.size() > 1) return vek::platform::writeFile(file, data, count, done);
  uint32_t written = 0;
  vek::platform::writeFile(file, data, 3, &written);
  *done = written;
  return false;
}

bool writeAlwaysFails(vek::platform::FileHandle, const void*, uint32_t count, uint32_t* done) {
  rawCalls.push_back(count);
  *done = 0;
  return false;
}

// A device that refuses reads above 20000 bytes.
bool readRefusingLargeCounts(vek::platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  rawCalls.push_back(count);
  if (count > 20000) {
    *done = 0;
    return false;
  }
  return vek::platform::readFile(file, buffer, count, done);
}

bool readAlwaysFails(vek::platform::FileHandle, void*, uint32_t count, uint32_t* done) {
  rawCalls.push_back(count);
  *done = 0;
  return false;
}

std::string hundredBytes() {
  std::string bytes;
  for (int i = 0; i < 100; i++) bytes.push_back(static_cast<char>(i));
  return bytes;
}

class DiskFileTest : public testing::Test {
 protected:
  void SetUp() override {
    vek::resetErrorState();
    vek::runState.cancelState = vek::cancelNone;
    vek::installUiPrompts(&prompts);
    rawCalls.clear();
  }
  void TearDown() override {
    vek::setRawFileIoForTests(nullptr, nullptr);
    vek::installUiPrompts(nullptr);
  }

  ScratchFolder scratch;
  ScriptedPrompts prompts;
};

// ---- Opening, creating and what stays on disk

TEST_F(DiskFileTest, FailedOpenKeepsTheOpenFileAndItsNames) {
  const std::string first = scratch.path("first.bin");
  writeWholeFile(first, hundredBytes());
  DiskFile file;
  ASSERT_TRUE(file.openExisting(first.c_str(), nullptr));
  ASSERT_TRUE(file.seekTo(40, 0));

  const std::string missing = scratch.path("missing.bin");
  EXPECT_FALSE(file.openExisting(missing.c_str(), nullptr));
  EXPECT_TRUE(file.isOpen());
  EXPECT_STREQ(file.name(), first.c_str());
  EXPECT_EQ(file.readByte(), 40);
  EXPECT_TRUE(prompts.lines.empty());
}

TEST_F(DiskFileTest, FailedCreateStillMarksCreatedAndTakesTheNewName) {
  const std::string source = scratch.path("source.bin");
  writeWholeFile(source, "keep me");
  auto file = std::make_unique<DiskFile>();
  ASSERT_TRUE(file->openExisting(source.c_str(), nullptr));
  EXPECT_FALSE(file->created());

  const std::string impossible = scratch.path("no-such-folder/new.bin");
  EXPECT_FALSE(file->createNew(impossible.c_str(), nullptr));
  EXPECT_TRUE(file->created());
  EXPECT_FALSE(file->isOpen());
  EXPECT_STREQ(file->name(), impossible.c_str());

  // Neither the end of the object nor a fatal stop may delete anything now.
  EXPECT_TRUE(vek::closeAllOpenFiles());
  file.reset();
  EXPECT_EQ(readWholeFile(source), "keep me");
}

TEST_F(DiskFileTest, WideOnlyNameIsKeptInBothForms) {
  const std::string name = scratch.path("wide-\xC3\xA9.bin");  // UTF-8 of "wide-é.bin"
  std::u16string wide;
  for (char c : scratch.path("wide-")) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  wide += u"\u00E9.bin";
  DiskFile file;
  ASSERT_TRUE(file.createNew(nullptr, wide.c_str()));
  EXPECT_STREQ(file.name(), name.c_str());
  EXPECT_EQ(std::u16string(file.wideName()), wide);
  EXPECT_TRUE(file.closeFile());
  EXPECT_TRUE(fs::exists(name));
}

struct EndingCase {
  const char* label;
  bool closeFirst;
  bool keepOnAbort;  // deleteOnAbort cleared
  bool survives;
};

class DiskFileEndingTest : public DiskFileTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(DiskFileEndingTest, CreatedFileSurvivesOnlyWhenClosedOrKept) {
  const EndingCase& c = GetParam();
  const std::string name = scratch.path("out.bin");
  {
    auto file = std::make_unique<DiskFile>();
    ASSERT_TRUE(file->createNew(name.c_str(), nullptr));
    file->writeBlock("payload", 7);
    if (c.keepOnAbort) file->deleteOnAbort = false;
    if (c.closeFirst) {
      ASSERT_TRUE(file->closeFile());
    }
  }
  EXPECT_EQ(fs::exists(name), c.survives);
  if (c.survives) {
    EXPECT_EQ(readWholeFile(name), "payload");
  }
  // A destroyed object must have left the table: the fatal stop finds nothing to fail on.
  EXPECT_TRUE(vek::closeAllOpenFiles());
  EXPECT_EQ(fs::exists(name), c.survives);
}

INSTANTIATE_TEST_SUITE_P(Endings, DiskFileEndingTest,
                         testing::Values(EndingCase{"DestroyedOpen", false, false, false},
                                         EndingCase{"ClosedFirst", true, false, true},
                                         EndingCase{"KeptOnAbort", false, true, true}),
                         [](const testing::TestParamInfo<EndingCase>& caseInfo) { return caseInfo.param.label; });

TEST_F(DiskFileTest, ReportingVariantsWriteTheirLinesAndCodes) {
  const std::string missing = scratch.path("missing.bin");
  DiskFile file;
  EXPECT_FALSE(file.openOrReport(missing.c_str(), nullptr));
  ASSERT_EQ(prompts.lines.size(), 1u);
  EXPECT_EQ(prompts.lines[0], "Cannot open " + missing);
  EXPECT_EQ(vek::storedErrorCode(), vek::codeSuccess);

  const std::string impossible = scratch.path("no-such-folder/new.bin");
  EXPECT_FALSE(file.createOrReport(impossible.c_str(), nullptr));
  ASSERT_EQ(prompts.lines.size(), 2u);
  EXPECT_EQ(prompts.lines[1], "Cannot create " + impossible);
  EXPECT_EQ(vek::storedErrorCode(), vek::codeCreate);
}

// ---- Positions and lengths

TEST_F(DiskFileTest, NegativeOffsetsCountBackFromCurrentAndEnd) {
  const std::string name = scratch.path("hundred.bin");
  writeWholeFile(name, hundredBytes());
  DiskFile file;
  EXPECT_TRUE(file.seekTo(12, 0));  // nothing open yet
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));

  ASSERT_TRUE(file.seekTo(-10, 2));
  EXPECT_EQ(file.currentPosition(), 90);
  EXPECT_EQ(file.readByte(), 90);
  ASSERT_TRUE(file.seekTo(-21, 1));
  EXPECT_EQ(file.currentPosition(), 70);
  ASSERT_TRUE(file.seekTo(5, 1));
  EXPECT_EQ(file.readByte(), 75);

  file.reportErrors = false;
  EXPECT_FALSE(file.seekTo(-200, 2));
}

TEST_F(DiskFileTest, LengthAndGuardLeaveThePositionAlone) {
  const std::string name = scratch.path("hundred.bin");
  writeWholeFile(name, hundredBytes());
  DiskFile file;
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));
  ASSERT_TRUE(file.seekTo(37, 0));
  EXPECT_EQ(file.totalLength(), 100);
  EXPECT_EQ(file.currentPosition(), 37);

  vek::FilePositionGuard guard;
  guard.savePosition(file);
  file.seekTo(80, 0);
  guard.restorePosition();
  EXPECT_EQ(file.readByte(), 37);

  // Closed and reopened in between: the new file's position is not the guard's business.
  guard.savePosition(file);
  ASSERT_TRUE(file.closeFile());
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));
  ASSERT_TRUE(file.seekTo(10, 0));
  guard.restorePosition();
  EXPECT_EQ(file.currentPosition(), 10);
}

// Reads, writes and reopening move the position the way the file on disk
// does, so a seek back to an earlier place always lands there.
TEST_F(DiskFileTest, SeeksAfterReadsWritesAndReopeningLandWhereAsked) {
  const std::string name = scratch.path("hundred.bin");
  writeWholeFile(name, hundredBytes());
  DiskFile file;
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr, true));
  uint8_t bytes[20] = {};

  ASSERT_TRUE(file.seekTo(10, 0));
  ASSERT_EQ(file.readBlock(bytes, 5), 5);
  EXPECT_EQ(file.currentPosition(), 15);
  ASSERT_TRUE(file.seekTo(10, 0));
  EXPECT_EQ(file.readByte(), 10);

  // A short read at the end counts only the bytes it got.
  ASSERT_TRUE(file.seekTo(95, 0));
  EXPECT_EQ(file.readBlock(bytes, sizeof bytes), 5);
  EXPECT_EQ(file.currentPosition(), 100);
  ASSERT_TRUE(file.seekTo(-1, 1));
  EXPECT_EQ(file.readByte(), 99);

  ASSERT_TRUE(file.seekTo(40, 0));
  file.writeBlock("abc", 3);
  EXPECT_EQ(file.currentPosition(), 43);
  ASSERT_TRUE(file.seekTo(40, 0));
  ASSERT_EQ(file.readBlock(bytes, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("abc") + static_cast<char>(43));

  ASSERT_TRUE(file.seekTo(60, 0));
  ASSERT_TRUE(file.closeFile());
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));
  EXPECT_EQ(file.currentPosition(), 0);
  ASSERT_TRUE(file.seekTo(60, 0));
  EXPECT_EQ(file.readByte(), 60);
}

// ---- Read-ahead

// Records the count of every raw read and reads for real.
bool countedRead(vek::platform::FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  rawCalls.push_back(count);
  return vek::platform::readFile(file, buffer, count, done);
}

// Byte i of the pattern files; not periodic in any read-ahead size below.
char patternByte(int64_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

std::string patternBytes(int64_t length) {
  std::string bytes;
  for (int64_t i = 0; i < length; i++) bytes.push_back(patternByte(i));
  return bytes;
}

class DiskFileReadAheadTest : public DiskFileTest, public testing::WithParamInterface<uint32_t> {};

// Reads of every size, seeks of every origin (inside the read-ahead bytes,
// behind them and beyond), lengths and saved positions, in a fixed random
// order: each read must give the file's own bytes at the position the
// reader stands, as a file without read-ahead would.
TEST_P(DiskFileReadAheadTest, ReadsAndSeeksGiveTheFileBytesAtThePosition) {
  const int64_t length = 5000;
  const std::string name = scratch.path("pattern.bin");
  writeWholeFile(name, patternBytes(length));
  DiskFile file;
  file.enableReadAhead(GetParam());
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));

  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  int64_t position = 0;
  std::vector<uint8_t> bytes(3 * GetParam() + 16);
  for (int step = 0; step < 3000; step++) {
    const std::string what = "step " + std::to_string(step);
    switch (next(7)) {
      case 0:
      case 1:
      case 2: {
        const uint32_t count = next(4) == 0 ? next(static_cast<uint32_t>(bytes.size())) : next(GetParam() / 2 + 2);
        const int32_t got = file.readBlock(bytes.data(), count);
        // Past the end (a seek may go there) nothing is read.
        const int64_t expected = std::clamp<int64_t>(length - position, 0, count);
        ASSERT_EQ(got, expected) << what;
        for (int32_t k = 0; k < got; k++) ASSERT_EQ(static_cast<char>(bytes[k]), patternByte(position + k)) << what;
        position += got;
        break;
      }
      case 3: {
        // Mostly near the reader, so that many seeks land in the read-ahead bytes.
        const int64_t target = next(2) == 0 ? next(static_cast<uint32_t>(length))
                                            : std::clamp<int64_t>(position + next(2 * GetParam()) - GetParam(), 0, length);
        ASSERT_TRUE(file.seekTo(target, 0)) << what;
        position = target;
        break;
      }
      case 4: {
        const int64_t delta = static_cast<int64_t>(next(2 * GetParam())) - GetParam();
        if (position + delta < 0) break;
        ASSERT_TRUE(file.seekTo(delta, 1)) << what;
        position += delta;
        break;
      }
      case 5: {
        const int64_t back = next(100) + 1;
        ASSERT_TRUE(file.seekTo(-back, 2)) << what;
        position = length - back;
        break;
      }
      default: {
        EXPECT_EQ(file.totalLength(), length) << what;
        vek::FilePositionGuard guard;
        guard.savePosition(file);
        file.readByte();
        guard.restorePosition();
        break;
      }
    }
    ASSERT_EQ(file.currentPosition(), position) << what;
  }
}

// A write after reads goes where the reader stands, not where the
// read-ahead left the system's position, and reads after it see it.
TEST_P(DiskFileReadAheadTest, WriteAfterReadLandsAtTheReadersPosition) {
  const std::string name = scratch.path("pattern.bin");
  writeWholeFile(name, patternBytes(1000));
  DiskFile file;
  file.enableReadAhead(GetParam());
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr, true));
  uint8_t bytes[3] = {};
  ASSERT_EQ(file.readBlock(bytes, 3), 3);
  file.writeBlock("xyz", 3);
  EXPECT_EQ(file.currentPosition(), 6);
  ASSERT_TRUE(file.seekTo(0, 0));
  ASSERT_EQ(file.readBlock(bytes, 3), 3);
  ASSERT_EQ(file.readBlock(bytes, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "xyz");
  EXPECT_EQ(file.readByte(), static_cast<uint8_t>(patternByte(6)));
  ASSERT_TRUE(file.closeFile());
  std::string expected = patternBytes(1000);
  expected.replace(3, 3, "xyz");
  EXPECT_EQ(readWholeFile(name), expected);
}

// Read front to back in small pieces, the file costs one system read per
// read-ahead buffer (and those that find the end), not one per piece.
TEST_P(DiskFileReadAheadTest, SmallReadsShareOneSystemRead) {
  const int64_t length = 20000;
  const std::string name = scratch.path("pattern.bin");
  writeWholeFile(name, patternBytes(length));
  DiskFile file;
  file.enableReadAhead(GetParam());
  ASSERT_TRUE(file.openExisting(name.c_str(), nullptr));
  vek::setRawFileIoForTests(countedRead, nullptr);
  std::string read;
  uint8_t piece[7];
  for (int32_t got; (got = file.readBlock(piece, sizeof piece)) > 0;) read.append(reinterpret_cast<char*>(piece), got);
  EXPECT_EQ(read, patternBytes(length));
  // One read per buffer, and the reads of the last pieces that find the end.
  EXPECT_LE(rawCalls.size(), static_cast<size_t>((length + GetParam() - 1) / GetParam() + 2));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DiskFileReadAheadTest, testing::Values(16u, 64u, 4096u));

TEST_F(DiskFileTest, ReservedLengthIsTheSizeOnDiskAndWritingStartsAtZero) {
  const std::string name = scratch.path("reserved.bin");
  DiskFile file;
  ASSERT_TRUE(file.createNew(name.c_str(), nullptr));
  file.reserveLength(5000);
  EXPECT_EQ(file.currentPosition(), 0);
  EXPECT_EQ(file.totalLength(), 5000);
  file.writeBlock("head", 4);
  ASSERT_TRUE(file.closeFile());
  const std::string bytes = readWholeFile(name);
  ASSERT_EQ(bytes.size(), 5000u);
  EXPECT_EQ(bytes.substr(0, 4), "head");
}

// ---- The table of open files

TEST_F(DiskFileTest, FatalCloseDeletesUnfinishedOutputAndKeepsInputs) {
  const std::string input = scratch.path("input.bin");
  const std::string output = scratch.path("output.bin");
  const std::string finished = scratch.path("finished.bin");
  writeWholeFile(input, "archive");
  DiskFile reader, writer, done;
  ASSERT_TRUE(done.createNew(finished.c_str(), nullptr));
  done.writeBlock("complete", 8);
  ASSERT_TRUE(done.closeFile());
  ASSERT_TRUE(reader.openExisting(input.c_str(), nullptr));
  ASSERT_TRUE(writer.createNew(output.c_str(), nullptr));
  writer.writeBlock("partial", 7);

  EXPECT_TRUE(vek::closeAllOpenFiles());
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ(readWholeFile(input), "archive");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(readWholeFile(finished), "complete");  // closed before the stop: a finished file
}

TEST_F(DiskFileTest, FileBeyondTheTwoHundredFiftySixthEscapesTheFatalClose) {
  std::vector<std::unique_ptr<DiskFile>> files;
  std::vector<std::string> names;
  for (int i = 0; i < 257; i++) {
    names.push_back(scratch.path("f" + std::to_string(i)));
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->createNew(names.back().c_str(), nullptr)) << i;
  }
  files.back()->writeBlock("last", 4);  // the unregistered file works normally

  EXPECT_TRUE(vek::closeAllOpenFiles());
  for (int i = 0; i < 256; i++) EXPECT_FALSE(fs::exists(names[i])) << i;
  EXPECT_TRUE(files.back()->isOpen());
  ASSERT_TRUE(files.back()->closeFile());
  EXPECT_EQ(readWholeFile(names.back()), "last");
}

// ---- Write retry, read retry

TEST_F(DiskFileTest, RetryAfterPartialWriteRewritesTheWholeBlockInPlace) {
  const std::string name = scratch.path("retry.bin");
  DiskFile file;
  ASSERT_TRUE(file.createNew(name.c_str(), nullptr));
  file.writeBlock("AB", 2);
  prompts.retryAnswer = true;
  vek::setRawFileIoForTests(nullptr, writeThreeThenFail);
  file.writeBlock("0123456789", 10);
  vek::setRawFileIoForTests(nullptr, nullptr);
  ASSERT_TRUE(file.closeFile());

  EXPECT_EQ(prompts.retryQuestions, 1);
  EXPECT_EQ(rawCalls, (std::vector<uint32_t>{10, 10}));
  EXPECT_EQ(readWholeFile(name), "AB0123456789");
}

TEST_F(DiskFileTest, WriteFailureWithoutReportingAsksNothing) {
  const std::string name = scratch.path("quiet.bin");
  DiskFile file;
  ASSERT_TRUE(file.createNew(name.c_str(), nullptr));
  file.reportErrors = false;
  vek::setRawFileIoForTests(nullptr, writeAlwaysFails);
  file.writeBlock("data", 4);
  file.writeBlock("", 0);
  EXPECT_EQ(prompts.retryQuestions, 0);
  EXPECT_EQ(rawCalls, (std::vector<uint32_t>{4}));
}

TEST_F(DiskFileTest, RefusedLargeReadIsRetriedOnceOnlyOnDevices) {
  struct Case {
    const char* path;  // empty: a regular file in the scratch folder
    int32_t expected;
    std::vector<uint32_t> calls;
  };
  const std::string regular = scratch.path("regular.bin");
  writeWholeFile(regular, std::string(70000, 'r'));
  const Case cases[] = {
      {"/dev/zero", 20000, {65536, 20000}},
      {"", -1, {65536}},
  };
  std::vector<char> buffer(65536);
  for (const Case& c : cases) {
    const std::string path = c.path[0] != 0 ? c.path : regular;
    SCOPED_TRACE(path);
    DiskFile file;
    ASSERT_TRUE(file.openExisting(path.c_str(), nullptr));
    file.reportErrors = false;
    rawCalls.clear();
    vek::setRawFileIoForTests(readRefusingLargeCounts, nullptr);
    EXPECT_EQ(file.readBlock(buffer.data(), 65536), c.expected);
    vek::setRawFileIoForTests(nullptr, nullptr);
    EXPECT_EQ(rawCalls, c.calls);
  }
}

TEST_F(DiskFileTest, CharacterDevicesAreToldApartFromFiles) {
  const std::string regular = scratch.path("regular.bin");
  writeWholeFile(regular, "x");
  DiskFile file;
  EXPECT_FALSE(file.isCharDeviceOrPipe());
  ASSERT_TRUE(file.openExisting(regular.c_str(), nullptr));
  EXPECT_FALSE(file.isCharDeviceOrPipe());
  ASSERT_TRUE(file.closeFile());
  ASSERT_TRUE(file.openExisting("/dev/null", nullptr));
  EXPECT_TRUE(file.isCharDeviceOrPipe());
}

// ---- Metadata

TEST_F(DiskFileTest, AppliedTimesSetPresentRecordsAndLeaveAbsentOnes) {
  const std::string name = scratch.path("stamped.bin");
  const vek::TimeRecord modified{2011, 5, 17, 14, 2, 8, 0};
  const vek::TimeRecord unset{0, 5, 17, 14, 2, 8, 0};
  const vek::TimeRecord damaged{2011, 0, 17, 14, 2, 8, 0};  // month 0
  DiskFile file;
  ASSERT_TRUE(file.createNew(name.c_str(), nullptr));
  file.writeBlock("x", 1);
  file.applyTimes(&modified, nullptr, nullptr);
  file.applyTimes(&unset, nullptr, &damaged);
  ASSERT_TRUE(file.applyAttributes(vek::platform::attributeReadOnly));
  ASSERT_TRUE(file.closeFile());

  vek::FoundFile found;
  ASSERT_TRUE(vek::queryFile(name.c_str(), nullptr, &found));
  EXPECT_EQ(found.modified, vektest::expectedFileTime(2011, 5, 17, 14, 2, 8));
  EXPECT_NE(found.attributes & vek::platform::attributeReadOnly, 0u);
  vek::clearAttributes(name.c_str(), nullptr);
}

// ---- Fatal failures: the run ends with the failure's code and the unfinished output is gone.

struct FatalCase {
  const char* label;
  void (*fail)(DiskFile& output, const std::string& inputName);
  int exitCode;
};

void failWriteCancelled(DiskFile& output, const std::string&) {
  vek::setRawFileIoForTests(nullptr, writeAlwaysFails);
  output.writeBlock("0123456789", 10);
}

void failRead(DiskFile&, const std::string& inputName) {
  DiskFile input;
  input.openExisting(inputName.c_str(), nullptr);
  vek::setRawFileIoForTests(readAlwaysFails, nullptr);
  char buffer[16];
  input.readBlock(buffer, sizeof(buffer));
}

void failSeekBeforeStart(DiskFile&, const std::string& inputName) {
  DiskFile input;
  input.openExisting(inputName.c_str(), nullptr);
  input.seekTo(-1000, 2);
}

class DiskFileDeathTest : public DiskFileTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(DiskFileDeathTest, FailureEndsTheRunAndDeletesTheOutput) {
  const FatalCase& c = GetParam();
  const std::string input = scratch.path("input.bin");
  const std::string output = scratch.path("output.bin");
  writeWholeFile(input, hundredBytes());
  prompts.retryAnswer = false;  // a failed write is answered with Cancel
  EXPECT_EXIT(
      {
        DiskFile file;
        file.createNew(output.c_str(), nullptr);
        file.writeBlock("first part", 10);
        c.fail(file, input);
        file.closeFile();
      },
      testing::ExitedWithCode(c.exitCode), "");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(readWholeFile(input), hundredBytes());
}

INSTANTIATE_TEST_SUITE_P(Failures, DiskFileDeathTest,
                         testing::Values(FatalCase{"WriteCancelled", failWriteCancelled, 5},
                                         FatalCase{"Read", failRead, 2},
                                         FatalCase{"SeekBeforeStart", failSeekBeforeStart, 2}),
                         [](const testing::TestParamInfo<FatalCase>& caseInfo) { return caseInfo.param.label; });

}  // namespace
