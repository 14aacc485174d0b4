// The stored exit code, the rule by which codes combine, and the fatal stop.
#include "startup/error_state.h"

#include "extract/disk_file.h"
#include "platform/platform.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vek {
namespace {

TempFolderRemover tempFolderRemover = nullptr;

}  // namespace

void resetErrorState() { runState.exitCode.code = codeSuccess; }

void setErrorCode(int32_t code) {
  int32_t& stored = runState.exitCode.code;
  switch (code) {
    case codeWarning:
    case codeUserBreak:
      // Anything already recorded says more than a warning or a cancel.
      if (stored == codeSuccess) stored = code;
      break;
    case codeFatal:
      // A read or close failure must not hide a CRC, write or create error
      // that explains it better.
      if (stored == codeSuccess || stored == codeWarning) stored = code;
      break;
    default:
      stored = code;
      break;
  }
}

int32_t storedErrorCode() { return runState.exitCode.code; }

void setTempFolderRemover(TempFolderRemover remover) { tempFolderRemover = remover; }

void fatalExit(int32_t code) {
  setErrorCode(code);
  // Unfinished output files must not survive as if they were complete.
  closeAllOpenFiles();

  runState.fatalStop = true;
  runState.finishedWithErrors = true;
  runState.extracting = false;
  if (UiPrompts* prompts = installedUiPrompts()) prompts->finishAfterFatal();
  if (runState.tempMode && tempFolderRemover != nullptr) tempFolderRemover();

  platform::exitProcess(static_cast<uint32_t>(code));
}

}  // namespace vek
