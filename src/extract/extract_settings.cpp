// The settings of an extraction run and the string list that carries its
// masks and archive names.
#include "extract/extract_settings.h"

#include <string.h>

#include "common/text.h"

namespace vek {

void StringList::add(const char* text, const WideChar* wideText) {
  offsets_.push(static_cast<uint32_t>(chars_.size()));
  chars_.append(text, strlen(text) + 1);
  // An empty wide text counts as absent, so next() later hands back an empty wide string rather
  // than storing a lone terminator.
  if (wideText != nullptr && wideText[0] != 0) {
    wideOffsets_.push(static_cast<uint32_t>(wideChars_.size()));
    wideChars_.append(wideText, wideLength(wideText) + 1);
  } else {
    wideOffsets_.push(noWideForm);
  }
}

// Each call copies the entry at the cursor, cut to the given capacities, and advances the cursor
// even when both buffers are null. That lets a caller skip entries.
bool StringList::next(char* text, size_t capacity, WideChar* wideText, size_t wideCapacity) {
  if (cursor_ >= count()) return false;
  if (text != nullptr && capacity > 0) copyText(text, chars_.data() + offsets_[cursor_], capacity);
  if (wideText != nullptr && wideCapacity > 0) {
    uint32_t wideOffset = wideOffsets_[cursor_];
    // Entries added without a wide form yield an empty wide string, so callers can test the first
    // character to choose the narrow name.
    if (wideOffset == noWideForm) {
      wideText[0] = 0;
    } else {
      copyWide(wideText, wideChars_.data() + wideOffset, wideCapacity);
    }
  }
  cursor_++;
  return true;
}

const char* StringList::at(size_t index) const {
  if (index >= count()) return nullptr;
  return chars_.data() + offsets_[index];
}

void initExtractSettings(ExtractSettings* settings) {
  // The buffer is zeroed first, so every byte after "X" is a terminator.
  memset(settings->command, 0, sizeof settings->command);
  copyText(settings->command, "X", sizeof settings->command);
  memset(settings->headerPassword, 0, sizeof settings->headerPassword);
  settings->restoreSecurity = false;
  settings->mtimeMode = 4;
  settings->ctimeMode = 0;
  settings->atimeMode = 0;
  memset(settings->destPath, 0, sizeof settings->destPath);
  memset(settings->destWidePath, 0, sizeof settings->destWidePath);
  settings->testOnly = false;
  settings->fileDecoded = nullptr;
  settings->fileDecodedContext = nullptr;
  settings->fileFilter = nullptr;
  settings->fileFilterContext = nullptr;
}

// Only the header password is wiped; the masks and archive names stay as they were.
void wipeExtractSettings(ExtractSettings* settings) {
  wipeMemory(settings->headerPassword, sizeof settings->headerPassword);
}

}  // namespace vek
