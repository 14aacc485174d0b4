// vekpack's own message lines, written like the engine's.
#include <stdio.h>

#include "commands.h"
#include "startup/run_state.h"
#include "startup/ui_prompts.h"

namespace vek::vekpack {

void sayLine(const std::string& text) { showMessage(text.c_str(), false); }

void errorLine(const std::string& text) {
  showMessage(text.c_str(), true);
  runState.errorCount++;
}

void warningLine(const std::string& text) {
  fflush(stdout);
  fprintf(stderr, "warning: %s\n", text.c_str());
  fflush(stderr);
}

}  // namespace vek::vekpack
