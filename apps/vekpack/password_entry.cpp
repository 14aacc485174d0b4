// The two password questions of `vekpack a -p` / `-hp`.
#include "password_entry.h"

#include <string.h>

#include "commands.h"
#include "common/text.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "terminal_input.h"

namespace vek::vekpack {
namespace {

// Room for more than the longest password, so that a longer one is
// refused rather than silently cut.
constexpr size_t answerCapacity = 2 * passwordCapacity;

// An answer buffer that is wiped whatever way the function leaves.
struct Answer {
  char text[answerCapacity] = {};
  ~Answer() { wipeMemory(text, sizeof text); }
};

int refuse(const char* reason) {
  errorLine(std::string(reason) + ": no archive was written");
  return runState.cancelState != cancelNone ? codeUserBreak : codeFatal;
}

}  // namespace

int enterNewPassword(const std::string& archive, PasswordText* password) {
  password->wipe();
  char question[nameCapacity + 64];
  formatText(question, sizeof question, "Enter password for %s: ", archive.c_str());
  Answer first, second;
  if (!askOnTerminal(question, first.text, sizeof first.text, true)) {
    return refuse(runState.cancelState != cancelNone ? "Cancelled" : "No password was entered");
  }
  if (first.text[0] == 0) return refuse("The password is empty");
  const size_t length = strlen(first.text);
  if (length > longestPassword) {
    char reason[128];
    formatText(reason, sizeof reason, "The password is longer than %d bytes", static_cast<int>(longestPassword));
    return refuse(reason);
  }
  if (!askOnTerminal("Reenter password: ", second.text, sizeof second.text, true)) {
    return refuse(runState.cancelState != cancelNone ? "Cancelled" : "No password was entered");
  }
  if (strcmp(first.text, second.text) != 0) return refuse("The two passwords differ");
  password->assign(first.text, length);
  return 0;
}

void presetRunPassword(const PasswordText& password) {
  wipeMemory(runState.storedPassword, sizeof runState.storedPassword);
  if (!password.empty()) copyText(runState.storedPassword, password.text(), sizeof runState.storedPassword);
}

}  // namespace vek::vekpack
