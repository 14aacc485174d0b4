// The shared start and end sequence of the self-extracting modules.
#include "shell/run_main.h"

#include "common/text.h"
#include "crypt/key_derivation.h"
#include "platform/platform.h"
#include "shell/language.h"
#include "shell/post_actions.h"
#include "shell/script.h"
#include "shell/shell_state.h"
#include "startup/command_line.h"
#include "startup/error_state.h"
#include "startup/run_state.h"

namespace vek {

int32_t runModule(ModuleFrontEnd& frontEnd) {
  // The fatal stop removes the temporary folder through this hook.
  setTempFolderRemover(removeTempFolder);

  frontEnd.loadResources();
  loadLanguage(runState.moduleFileName);
  frontEnd.createViews();
  frontEnd.runStartDialog();

  runState.dialogWindow = nullptr;
  runState.licenseView = nullptr;
  runState.startView = nullptr;
  if (runState.cancelState == cancelNone && runState.errorCount == 0) {
    runScript(nullptr, runState.scriptText, PhaseSetup);
  }
  frontEnd.destroyViews();
  if (runState.tempMode) removeTempFolder();

  wipeMemory(runState.storedPassword, sizeof(runState.storedPassword));
  // The key cache holds copies of the password and the keys made from it.
  wipeKeyCache();
  if (runState.scriptLength > 0) platform::release(runState.scriptText);
  runState.scriptText = nullptr;
  runState.scriptLength = 0;
  releaseDisplayText();
  releaseLicenseText();
  frontEnd.releaseResources();
  freeLanguage();

  // A run the user stopped before anything went wrong still reports the stop.
  if (storedErrorCode() == codeSuccess && runState.cancelState != cancelNone) setErrorCode(codeUserBreak);
  runState.cancelState = cancelFinished;
  return storedErrorCode();
}

void runMain(ModuleFrontEnd& frontEnd) {
  readStartupState();
  int32_t code = runModule(frontEnd);
  platform::exitProcess(static_cast<uint32_t>(code));
}

}  // namespace vek
