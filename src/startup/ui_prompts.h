// The engine's only way to talk to the user.
//
// Each front end (the Win32 dialogs, the terminal, a scripted fake in tests)
// implements UiPrompts and installs it with installUiPrompts. The engine calls
// the free functions below, which apply the rules every front end shares
// (the password asked once per run, the file line of announceFile, the cancel
// check of pumpMessages) and forward the rest. Without an installed front
// end, prompts answer "no", messages go nowhere and progress is ignored.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// askPassword kinds.
constexpr int passwordForFile = 1;
constexpr int passwordForHeaders = 2;

// askReplace answers.
constexpr char replaceYes = 'Y';
constexpr char replaceNo = 'N';
constexpr char replaceRename = 'R';
constexpr char replaceCancel = 'C';

class UiPrompts {
 public:
  virtual ~UiPrompts() = default;
  // Fills the buffer and returns true when a non-empty password was entered.
  // On Cancel the front end sets cancelState to 1.
  virtual bool askPassword(int kind, const char* name, char* buffer, size_t capacity) = 0;
  // true: try the name now in the buffer (1024 bytes); false: give up.
  virtual bool askNextVolume(char* volumeName) = 0;
  // One of the replace answers; for replaceRename the buffer holds the new name.
  virtual char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) = 0;
  virtual bool askRename(char* fileName) = 0;
  // Appends one line to the information window.
  virtual void showMessage(const char* text, bool isError) = 0;
  virtual void setProgress(uint64_t total, uint64_t position) = 0;
  // Dispatches one pending window message, never waiting.
  virtual void pumpOneMessage() = 0;
  // The write-error box: true for Retry.
  virtual bool askWriteRetry(const char* text) = 0;
  // The fatal stop's last look: show the information window until the user closes it.
  virtual void finishAfterFatal() = 0;
};

void installUiPrompts(UiPrompts* prompts);
UiPrompts* installedUiPrompts();

// Once a non-empty password has been entered it is kept in
// runState.storedPassword and handed out again without asking. False leaves
// the buffer empty.
bool askPassword(int kind, const char* name, char* buffer, size_t capacity);
bool askNextVolume(char* volumeName);
char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime);
bool askRename(char* fileName);
// Writes "Extracting %s" or "Skipping %s", pumps one message, and returns
// true while the run is not cancelled.
bool announceFile(const char* name, bool skipping);
void showMessage(const char* text, bool isError);
void setProgress(uint64_t total, uint64_t position);
void pumpOneMessage();
// After the first 100 ms of the run: ends a cancelled run with code 255,
// else dispatches one pending message.
void pumpMessages();

// The millisecond clock behind pumpMessages (default platform::tickCount).
// Setting it, also to null for the default, forgets the reference tick, so
// the next pumpMessages call starts a new run's first 100 ms; tests use it
// to move time without sleeping.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

}  // namespace vek
