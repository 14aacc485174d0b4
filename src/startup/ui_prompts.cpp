// The engine side of UiPrompts: the installed front end, the rules shared by
// every front end, and the periodic cancel check.
#include "startup/ui_prompts.h"

#include "common/text.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek {
namespace {

// For the first 100 ms after the reference tick, pumpMessages neither checks for a cancel nor
// dispatches a message.
constexpr uint32_t cancelGraceMilliseconds = 100;

// The front end every prompt forwards to; while it is null, prompts answer no and messages and
// progress go nowhere.
UiPrompts* installed = nullptr;

TickSource tickSource = nullptr;
// Cleared by setTickSource, so the next pumpMessages call takes its own tick as the new reference.
bool referenceTaken = false;
uint32_t referenceTick = 0;

uint32_t currentTick() { return tickSource != nullptr ? tickSource() : platform::tickCount(); }

}  // namespace

void installUiPrompts(UiPrompts* prompts) { installed = prompts; }

UiPrompts* installedUiPrompts() { return installed; }

bool askPassword(int kind, const char* name, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  // Cleared first, so every false return before the front end is asked leaves an empty string.
  buffer[0] = 0;
  // One password serves the whole run: the user is asked once.
  if (runState.storedPassword[0] != 0) {
    copyText(buffer, runState.storedPassword, capacity);
    return true;
  }
  if (installed == nullptr) return false;
  // An empty entry counts as no password: it is not stored, so the next call asks again.
  if (!installed->askPassword(kind, name, buffer, capacity) || buffer[0] == 0) {
    // Wiped over the whole capacity, so nothing the front end wrote is left behind.
    wipeMemory(buffer, capacity);
    return false;
  }
  copyText(runState.storedPassword, buffer, sizeof(runState.storedPassword));
  return true;
}

bool askNextVolume(char* volumeName) { return installed != nullptr && installed->askNextVolume(volumeName); }

char askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  if (installed == nullptr) return replaceNo;
  return installed->askReplace(fileName, newSize, newDosTime);
}

bool askRename(char* fileName) { return installed != nullptr && installed->askRename(fileName); }

bool announceFile(const char* name, bool skipping) {
  writeLine(loadText(skipping ? msgSkipping : msgExtracting), name);
  pumpOneMessage();
  // Checked after the pump, so a Cancel dispatched by that message already ends the file loop.
  return runState.cancelState == cancelNone;
}

void showMessage(const char* text, bool isError) {
  if (installed != nullptr) installed->showMessage(text, isError);
}

void setProgress(uint64_t total, uint64_t position) {
  if (installed != nullptr) installed->setProgress(total, position);
}

void pumpOneMessage() {
  if (installed != nullptr) installed->pumpOneMessage();
}

void pumpMessages() {
  uint32_t now = currentTick();
  if (!referenceTaken) {
    referenceTick = now;
    referenceTaken = true;
  }
  // Unsigned difference: correct across the 49.7-day wrap of the counter.
  if (static_cast<uint32_t>(now - referenceTick) <= cancelGraceMilliseconds) return;
  if (runState.cancelState != cancelNone) {
    setErrorCode(codeUserBreak);
    fatalExit(codeUserBreak);
  }
  pumpOneMessage();
}

void setTickSource(TickSource source) {
  tickSource = source;
  referenceTaken = false;
}

}  // namespace vek
