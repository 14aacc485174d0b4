// vekpack c: prints the archive comment, read by the engine's own comment
// reader, exactly as the self-extracting module reads its script, and says
// why when there is a comment that cannot be read.
#include <stdio.h>

#include "commands.h"
#include "common/text.h"
#include "module_checks.h"
#include "password_entry.h"
#include "startup/run_state.h"

namespace vek::vekpack {

int runComment(const Arguments& arguments) {
  // With encrypted headers the comment is encrypted too, under the same password.
  presetRunPassword(arguments.password);
  const ModuleCheck check = checkAsTheModule(arguments.archive);
  fwrite(check.comment.data(), 1, check.comment.size(), stdout);
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  return check.code;
}

}  // namespace vek::vekpack
