// veksfx, the Linux self-extracting module: the start and end sequence that
// every module shares, with a terminal in place of the start dialog.
//
// On a terminal the user sees the caption and the text, accepts the
// license, confirms or types the destination and watches the "Extracting"
// lines and the progress bar; Ctrl+C is Cancel. With standard input not a
// terminal nobody can answer, so the run is fully silent ("/s") and never
// waits for input.
#include "console_prompts.h"
#include "console_window.h"
#include "platform/platform.h"
#include "shell/run_main.h"
#include "shell/shell_state.h"
#include "shell/start_flow.h"
#include "startup/run_state.h"
#include "terminal_input.h"
#include "terminal_prompts.h"

namespace {

vek::TerminalPrompts terminalPrompts;
vek::ConsolePrompts consolePrompts(&terminalPrompts);

class ConsoleFrontEnd final : public vek::ModuleFrontEnd {
 public:
  ConsoleFrontEnd(vek::TerminalPrompts* terminal, vek::ConsolePrompts* prompts)
      : terminal_(terminal), prompts_(prompts) {}

  void runStartDialog() override {
    using namespace vek;
    const bool interactive = inputIsTerminal();
    if (!interactive) {
      // As if "/s" had been given: the script cannot take it back.
      runState.silentMode = silentFull;
      runState.silentFromCommandLine = true;
    }
    ConsoleWindow window(terminal_, interactive);
    StartFlow flow(&window);
    window.attachFlow(&flow);
    prompts_->attachFlow(&flow);

    flow.initialise();
    while (!window.ended()) {
      if (!window.handleNextEvent()) {
        // Nobody can press a button any more. A summary of errors is closed
        // as its "Close" button would close it, keeping the run's exit code;
        // any other dialog is cancelled.
        if (!window.ended()) {
          if (runState.finishedWithErrors) {
            flow.install();
          } else {
            flow.cancel();
          }
        }
        break;
      }
    }
    terminal_->finishRun();
    prompts_->attachFlow(nullptr);
  }

 private:
  vek::TerminalPrompts* terminal_;
  vek::ConsolePrompts* prompts_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vek;
  platform::setArguments(argc, argv);
  installUiPrompts(&consolePrompts);
  cancelOnInterrupt();
  ConsoleFrontEnd frontEnd(&terminalPrompts, &consolePrompts);
  runMain(frontEnd);
}
