// What the self-extracting module does with its archive before it extracts
// anything: the opening check of the comment reader (main block, its CRC,
// the encryption version, the look-ahead for a comment) and the comment
// itself. x, t, l and c run the same steps first, so that every archive the
// module refuses or doubts is refused or doubted here too, in the module's
// words.
//
// The engine's comment reader records some refusals without a line (a
// comment whose data fails its CRC, a comment packed by an unknown method):
// the module then silently has no script. A command-line user gets a line
// for each, in the text the message table holds for it.
#pragma once

#include <stdint.h>

#include <string>

namespace vek::vekpack {

struct ModuleCheck {
  // The file could be opened and is still open after the check (a wrong
  // password for encrypted headers closes it): the command may go on.
  bool readable = false;
  // The exit code the check calls for: the code it recorded, or the warning
  // code when it wrote an error line without recording one.
  int32_t code = 0;
  std::string comment;  // the module's script, as the module reads it
};

// Runs the checks with the run's password (presetRunPassword) and writes
// their lines through the installed UiPrompts.
ModuleCheck checkAsTheModule(const std::string& archiveName);

// After a command that reset the stored code (the engine's entry points
// do): records the check's code first, then the command's own, under the
// rule by which codes combine.
void addCheckCode(const ModuleCheck& check);

}  // namespace vek::vekpack
