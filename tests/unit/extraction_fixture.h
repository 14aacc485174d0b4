// Shared by the stream, output-file and driver tests: a front end whose
// replace answers are scripted and whose questions and progress reports are
// recorded, and a fixture that runs each test inside a scratch folder made
// the current folder, with a fresh run state.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "recording_prompts.h"
#include "scratch_folder.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vektest {

struct ReplaceAnswer {
  char reply;
  std::string newName;  // written into the buffer for a rename answer
};

class ExtractionPrompts : public RecordingPrompts {
 public:
  // Takes the next scripted answer; with none left it gives no valid answer.
  char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override {
    replaceQuestions.push_back(fileName);
    replaceSizes.push_back(newSize);
    replaceTimes.push_back(newDosTime);
    if (replaceAnswers.empty()) return 0;
    ReplaceAnswer answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    if (answer.reply == vek::replaceRename) vek::copyText(fileName, answer.newName.c_str(), 1024);
    return answer.reply;
  }
  void setProgress(uint64_t total, uint64_t position) override { progress.emplace_back(total, position); }

  // The texts of the error lines, in order.
  std::vector<std::string> errorLines() const {
    std::vector<std::string> result;
    for (const RecordedLine& line : lines)
      if (line.isError) result.push_back(line.text);
    return result;
  }
  std::vector<std::string> plainLines() const {
    std::vector<std::string> result;
    for (const RecordedLine& line : lines)
      if (!line.isError) result.push_back(line.text);
    return result;
  }

  std::deque<ReplaceAnswer> replaceAnswers;
  std::vector<std::string> replaceQuestions;
  std::vector<uint64_t> replaceSizes;
  std::vector<uint32_t> replaceTimes;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

inline uint32_t frozenClock() { return 0; }

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(&savedState_, &vek::runState, sizeof(savedState_));
    memset(&vek::runState, 0, sizeof(vek::runState));
    vek::runState.leadByteTable = savedState_.leadByteTable;
    vek::resetErrorState();
    // A clock that never moves keeps pumpMessages inside the run's first
    // 100 ms, where it neither dispatches nor checks for a cancel.
    vek::setTickSource(frozenClock);
    vek::installUiPrompts(&prompts);
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::create_directory(scratch.root() / "dest");
    std::filesystem::current_path(scratch.root() / "dest");
  }
  void TearDown() override {
    std::filesystem::current_path(savedFolder_);
    vek::installUiPrompts(nullptr);
    vek::setTickSource(nullptr);
    memcpy(&vek::runState, &savedState_, sizeof(savedState_));
  }

  // A path below the destination folder (the current folder of the test).
  std::string destPath(const std::string& relative) const { return (scratch.root() / "dest" / relative).string(); }

  ScratchFolder scratch;
  ExtractionPrompts prompts;

 private:
  vek::RunState savedState_;
  std::filesystem::path savedFolder_;
};

}  // namespace vektest
