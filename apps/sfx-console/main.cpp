// veksfx, the Linux self-extracting module: the start-up and shutdown
// sequence around the engine, with the user on a terminal.
#include "common/text.h"
#include "platform/platform.h"
#include "startup/command_line.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "terminal_prompts.h"

namespace {

vek::TerminalPrompts terminalPrompts;

}  // namespace

int main(int argc, char** argv) {
  using namespace vek;
  platform::setArguments(argc, argv);
  installUiPrompts(&terminalPrompts);
  readStartupState();

  // Reading and extracting the appended archive joins here.

  wipeMemory(runState.storedPassword, sizeof(runState.storedPassword));
  if (runState.scriptLength > 0) {
    platform::release(runState.scriptText);
    runState.scriptText = nullptr;
    runState.scriptLength = 0;
  }
  // A run the user stopped before anything went wrong still reports the stop.
  if (storedErrorCode() == codeSuccess && runState.cancelState != cancelNone) setErrorCode(codeUserBreak);
  runState.cancelState = cancelFinished;
  platform::exitProcess(static_cast<uint32_t>(storedErrorCode()));
}
