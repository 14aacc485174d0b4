// The overwrite policy and the two texts the script hands over to the start
// and license dialogs.
#include "shell/shell_state.h"

#include <string.h>

#include "common/growable_array.h"
#include "platform/platform.h"
#include "startup/run_state.h"

namespace vek {

void setOverwriteMode(OverwriteMode mode) {
  runState.overwriteAll = mode == OverwriteMode::replaceAll;
  runState.skipExisting = mode == OverwriteMode::keepAll;
}

void appendDisplayText(const char* piece) {
  static const char separator[] = "<br>";
  size_t oldLength = runState.displayText != nullptr ? strlen(runState.displayText) : 0;
  size_t separatorLength = oldLength > 0 ? sizeof(separator) - 1 : 0;
  size_t pieceLength = strlen(piece);
  size_t newSize = oldLength + separatorLength + pieceLength + 1;
  // Sizes come from blocks of at most 64 KB each; the check keeps a
  // pathological script from wrapping the sum.
  if (newSize <= oldLength) reportOutOfMemory();
  char* grown = static_cast<char*>(platform::reallocate(runState.displayText, newSize));
  if (grown == nullptr) reportOutOfMemory();
  memcpy(grown + oldLength, separator, separatorLength);
  memcpy(grown + oldLength + separatorLength, piece, pieceLength + 1);
  runState.displayText = grown;
}

void releaseDisplayText() {
  platform::release(runState.displayText);
  runState.displayText = nullptr;
}

void replaceLicenseText(char* text) {
  platform::release(runState.licenseText);
  runState.licenseText = text;
}

void releaseLicenseText() { replaceLicenseText(nullptr); }

}  // namespace vek
