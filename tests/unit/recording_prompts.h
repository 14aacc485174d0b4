// A scripted UiPrompts for tests: it records every call and answers from
// fields the test sets. RunStateTest gives each test a zeroed run state and
// this front end installed, and puts everything back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vektest {

struct RecordedLine {
  std::string text;
  bool isError;
};

class RecordingPrompts : public vek::UiPrompts {
 public:
  bool askPassword(int, const char* name, char* buffer, size_t capacity) override {
    passwordQuestions.push_back(name);
    snprintf(buffer, capacity, "%s", passwordAnswer.c_str());
    if (cancelPassword) vek::runState.cancelState = vek::cancelRequested;
    return !cancelPassword && !passwordAnswer.empty();
  }
  bool askNextVolume(char*) override { return false; }
  char askReplace(char*, uint64_t, uint32_t) override { return vek::replaceNo; }
  bool askRename(char*) override { return false; }
  void showMessage(const char* text, bool isError) override {
    lines.push_back({text, isError});
    // Showing a line may make system calls of its own.
    if (lastErrorWhileShowing != 0) vek::platform::setLastError(lastErrorWhileShowing);
  }
  void setProgress(uint64_t, uint64_t) override {}
  void pumpOneMessage() override { pumpCount++; }
  bool askWriteRetry(const char* text) override {
    retryQuestions.push_back(text);
    if (lastErrorWhileShowing != 0) vek::platform::setLastError(lastErrorWhileShowing);
    return retryAnswer;
  }
  // In a death test this is the last moment the child can tell the parent
  // what it saw: the fatal stop's state and every line, on standard error.
  void finishAfterFatal() override {
    fprintf(stderr, "[fatal stop: stored %d, fatalStop %d]\n", static_cast<int>(vek::storedErrorCode()),
            vek::runState.fatalStop ? 1 : 0);
    for (const RecordedLine& line : lines) fprintf(stderr, "[%s: %s]\n", line.isError ? "error" : "line", line.text.c_str());
    fflush(stderr);
  }

  std::vector<RecordedLine> lines;
  std::vector<std::string> passwordQuestions;
  std::string passwordAnswer;
  bool cancelPassword = false;
  std::vector<std::string> retryQuestions;
  bool retryAnswer = false;
  uint32_t lastErrorWhileShowing = 0;
  int pumpCount = 0;
};

class RunStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(&saved_, &vek::runState, sizeof(saved_));
    memset(&vek::runState, 0, sizeof(vek::runState));
    vek::runState.leadByteTable = saved_.leadByteTable;
    vek::installUiPrompts(&prompts);
  }
  void TearDown() override {
    vek::installUiPrompts(nullptr);
    vek::setTickSource(nullptr);
    memcpy(&vek::runState, &saved_, sizeof(saved_));
  }

  RecordingPrompts prompts;

 private:
  vek::RunState saved_;
};

}  // namespace vektest
