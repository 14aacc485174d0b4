// The terminal's progress bar. The percentage comes from the rule every
// front end shares (progressPercent, shell/start_flow.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

// "[#######-------------]  35%": a bar of the given width (cut to what the
// output holds) and the percentage, without a line end.
void formatProgressBar(char* output, size_t capacity, int percent, int width);

}  // namespace vek
