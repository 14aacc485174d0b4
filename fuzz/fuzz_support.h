// What every fuzz target shares: a front end with fixed answers, a fresh run
// state per input, a guard that turns the engine's fatal stop into a return,
// and a sandbox folder for targets that read files or extract into one.
//
// The harness is never linked into a module, so it uses the standard
// library freely. Each target is one LLVMFuzzerTestOneInput; the same file
// builds as a libFuzzer program (the fuzz preset) and as a replay program
// that runs a corpus folder through it (replay_main.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "startup/ui_prompts.h"

// The entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vekfuzz {

// The password every prompt answers, and the one the seed corpus encrypts with.
constexpr const char* fixedPassword = "fuzz";

// Answers without a user: the fixed password, "replace" for existing files,
// no further volume, no rename, Cancel for a write retry. Messages and
// progress go nowhere.
class FixedPrompts : public vek::UiPrompts {
 public:
  bool askPassword(int kind, const char* name, char* buffer, size_t capacity) override;
  bool askNextVolume(char* volumeName) override;
  char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askRename(char* fileName) override;
  void showMessage(const char* text, bool isError) override;
  void setProgress(uint64_t total, uint64_t position) override;
  void pumpOneMessage() override;
  bool askWriteRetry(const char* text) override;
  // Returns to runGuarded instead of letting the process end.
  void finishAfterFatal() override;
};

// A zeroed run state with the fixed prompts installed, a clock that never
// moves (so no cancel check fires), and a fresh exit code. Every input starts here.
void beginEngineRun();

// Runs body; false when the engine's fatal stop ended it. The stop closes
// every open file before it returns here, and the heap blocks the stopped
// run left behind are freed (under the sanitizers, which tell us of every
// allocation), as they would be when the process ends. Not nested.
bool runGuarded(const std::function<void()>& body);

// Reads the whole input as text: a copy with a terminating zero.
std::string asText(const uint8_t* data, size_t size);

// A private folder tree under the temporary folder, made once per process
// and removed at its end (or, after a crash, by the next process):
//
//   <base>/input.bin          the input written as a file
//   <base>/fence/dest/        the folder an extraction writes into
//
// Nothing may appear in <base> or <base>/fence beside those two names: a
// name that leaves dest lands there, and check() aborts.
class Sandbox {
 public:
  static Sandbox& instance();

  // Writes the input file and returns its path.
  const std::string& writeInput(const uint8_t* data, size_t size);
  const std::string& inputPath() const { return inputPath_; }
  const std::string& destPath() const { return destPath_; }
  // Makes dest the current folder (and leaves it again).
  void enterDest();
  void leaveDest();
  // Aborts when anything was written outside dest or the input file
  // changed, then empties dest.
  void checkAndClear();

 private:
  Sandbox();
  ~Sandbox();
  std::string base_, fence_, destPath_, inputPath_, savedFolder_;
  std::vector<uint8_t> input_;
};

}  // namespace vekfuzz
