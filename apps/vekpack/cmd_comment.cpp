// vekpack c: prints the archive comment, read by the engine's own comment
// reader, exactly as the self-extracting module reads its script.
#include <stdio.h>

#include <fstream>

#include "archive/comments.h"
#include "commands.h"
#include "password_entry.h"
#include "common/text.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/run_state.h"

namespace vek::vekpack {

int runComment(const Arguments& arguments) {
  if (!std::ifstream(arguments.archive, std::ios::binary)) {
    char line[1200];
    formatText(line, sizeof line, loadText(msgCannotOpen), arguments.archive.c_str());
    errorLine(line);
    return codeOpen;
  }
  // With encrypted headers the comment is encrypted too, under the same password.
  presetRunPassword(arguments.password);
  const int32_t errorsBefore = runState.errorCount;
  char* text = nullptr;
  int32_t length = 0;
  if (readArchiveComment(arguments.archive.c_str(), &text, &length)) {
    fwrite(text, 1, static_cast<size_t>(length), stdout);
    platform::release(text);
  }
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  // A damaged comment records code 3; a file that is no archive only says so.
  const int32_t code = storedErrorCode();
  if (code == codeSuccess && runState.errorCount > errorsBefore) return codeWarning;
  return code;
}

}  // namespace vek::vekpack
