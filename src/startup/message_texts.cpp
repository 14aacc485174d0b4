// loadText's eight rotating result buffers and the translation hook. The
// texts themselves come from fillStringTableText.
#include "startup/message_texts.h"

namespace vek {
namespace {

constexpr int rotatingCount = 8;
constexpr int rotatingCapacity = 256;

// A result stays valid until eight further calls, so a caller can hold a
// few texts at once (a format and its caption, say) without copying them.
char rotatingBuffers[rotatingCount][rotatingCapacity];
int rotationIndex = 0;

TranslateHook translateHook = nullptr;

}  // namespace

const char* loadText(int id) {
  rotationIndex = (rotationIndex + 1) % rotatingCount;
  char* buffer = rotatingBuffers[rotationIndex];
  buffer[0] = 0;
  fillStringTableText(id, buffer, rotatingCapacity);
  if (translateHook != nullptr) translateHook(buffer, rotatingCapacity, "s", nullptr);
  return buffer;
}

void setTranslateHook(TranslateHook hook) { translateHook = hook; }

}  // namespace vek
