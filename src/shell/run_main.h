// The start and end sequence every self-extracting module shares. A front
// end (the Win32 module, the console module, a test) plugs in what only it
// can do: load its resources, create and destroy its text views, and show
// the start dialog, which it drives through a StartFlow.
//
// Order: read the command line and the module path and publish "sfxname";
// load resources; open the language block; create the views; show the start
// dialog until it ends; forget the dialog; run the script's PhaseSetup when
// nothing was cancelled and no error was counted; destroy the views; remove
// the temporary folder in temporary mode; wipe the password; free the
// script; release resources; turn a cancelled run without a code into 255;
// end with the stored code. A fatal stop ends the process on its own path
// and skips everything after the point where it happened.
#pragma once

#include <stdint.h>

namespace vek {

class ModuleFrontEnd {
 public:
  virtual ~ModuleFrontEnd() = default;
  // Icon, bitmap and system libraries. Nothing here may fail the run: what
  // is missing is simply not used.
  virtual void loadResources() {}
  // The start and license views, empty.
  virtual void createViews() {}
  // Shows the start dialog and returns once it has ended.
  virtual void runStartDialog() = 0;
  virtual void destroyViews() {}
  virtual void releaseResources() {}
};

// Everything after reading the start-up state, up to the exit code: returns
// the code the process ends with and leaves cancelState at 2. The language
// block is read from runState.moduleFileName.
int32_t runModule(ModuleFrontEnd& frontEnd);

// The whole sequence, ending the process.
[[noreturn]] void runMain(ModuleFrontEnd& frontEnd);

}  // namespace vek
