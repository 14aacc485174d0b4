// Fuzz target: the script of the archive comment. The input is a script;
// it is interpreted in every phase that acts only on the dialog and the run
// state (the set-up phase, the start dialog, the license), and the value of
// every line goes through the rules that make a program command of a
// "Setup" or "Presetup" value: the module's parameters appended, then the
// program cut from its parameters. Nothing is started, deleted or created:
// the phases that would ("Setup", "Presetup", "Delete", "Shortcut", the
// temporary folder) are not run.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "common/text.h"
#include "fuzz_support.h"
#include "shell/post_actions.h"
#include "shell/script.h"
#include "shell/shell_state.h"
#include "shell/start_window.h"
#include "startup/run_state.h"

namespace {

// A dialog that accepts every call and answers No to every question.
class QuietWindow : public vek::ScriptWindow {
 public:
  void setCaption(const char*) override {}
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  vek::BoxAnswer showMessageBox(const char*, const char*, vek::BoxButtons, vek::BoxIcon) override {
    return vek::boxAnswerNo;
  }
  void endDialog(int) override {}
};

// The parameters a user might have given the module.
constexpr const char* moduleParameters = "/s -d\"C:\\Program Files\\App\" /q";

struct LineBuffers {
  char name[vek::scriptLineCapacity];
  char value[vek::scriptLineCapacity];
  char field[vek::scriptLineCapacity];
  char command[vek::programCommandCapacity];
  vek::ProgramCommand program;
};

void checkTerminated(const char* text, size_t capacity, const char* what) {
  if (memchr(text, 0, capacity) == nullptr) {
    fprintf(stderr, "%s is not terminated within its buffer\n", what);
    abort();
  }
}

LineBuffers& lineBuffers() {
  static auto buffers = std::make_unique<LineBuffers>();
  return *buffers;
}

void applyParameterRules(const char* script) {
  LineBuffers& b = lineBuffers();
  const char* position = script;
  bool hadEquals = false;
  while ((position = vek::readScriptLine(position, b.name, b.value, &hadEquals)) != nullptr) {
    for (const char* field = b.value; field != nullptr;) {
      field = vek::splitScriptField(field, b.field);
      checkTerminated(b.field, sizeof b.field, "a field");
    }
    vek::appendModuleParameters(b.value, moduleParameters, b.command, sizeof b.command);
    checkTerminated(b.command, sizeof b.command, "the program command");
    vek::splitProgramCommand(b.command, &b.program);
    checkTerminated(b.program.file, sizeof b.program.file, "the program");
    checkTerminated(b.program.parameters, sizeof b.program.parameters, "the parameters");
    vek::unescapeMessageText(b.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script = vekfuzz::asText(data, size);
  // "Path" looks up remembered destinations: in an empty folder, not the user's.
  static const bool configMoved = setenv("XDG_CONFIG_HOME", vekfuzz::Sandbox::instance().destPath().c_str(), 1) == 0;
  (void)configMoved;
  vekfuzz::beginEngineRun();
  vek::copyText(vek::runState.commandLineParameters, moduleParameters, sizeof vek::runState.commandLineParameters);
  QuietWindow window;
  lineBuffers();  // made outside the guarded run: it lives on
  const bool finished = vekfuzz::runGuarded([&] {
    vek::runScript(&window, script.c_str(), vek::PhaseInit);
    vek::runScript(&window, script.c_str(), vek::PhaseDialog);
    vek::runScript(&window, script.c_str(), vek::PhaseLicense);
    vek::runScript(nullptr, script.c_str(), vek::PhaseDialog);
    applyParameterRules(script.c_str());
  });
  if (!finished) {
    // A stopped run's blocks are freed with it, the texts among them.
    vek::runState.displayText = nullptr;
    vek::runState.licenseText = nullptr;
  }
  vek::releaseDisplayText();
  vek::releaseLicenseText();
  vek::setOverwriteMode(vek::OverwriteMode::ask);
  return 0;
}
