// Drawing the terminal's progress bar.
#include "progress_bar.h"

#include "common/text.h"

namespace vek {

void formatProgressBar(char* output, size_t capacity, int percent, int width) {
  if (capacity == 0) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // Room for the brackets and the figure: "[" + bar + "] 100%" and the terminator.
  constexpr int figureRoom = 8;
  if (width < 0) width = 0;
  if (static_cast<size_t>(width) + figureRoom > capacity) {
    width = capacity > figureRoom ? static_cast<int>(capacity - figureRoom) : 0;
  }
  int filled = width * percent / 100;
  size_t at = 0;
  output[at++] = '[';
  for (int i = 0; i < width; i++) output[at++] = i < filled ? '#' : '-';
  output[at] = 0;
  char figure[figureRoom];
  formatText(figure, sizeof figure, "] %3d%%", percent);
  appendText(output, figure, capacity);
}

}  // namespace vek
