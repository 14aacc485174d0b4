// The run-wide record. Static storage gives every field its starting value
// of zero, null or empty before anything runs.
#include "startup/run_state.h"

namespace vek {

RunState runState;

}  // namespace vek
