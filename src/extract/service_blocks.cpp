// Applying "ACL" and "STM" sub-blocks to the file extracted last (nothing is
// restored yet; see service_blocks.h).
#include "extract/service_blocks.h"

namespace vek {

void applyServiceBlock(ExtractSettings* /*settings*/, ArchiveReader* /*archive*/,
                       const char* /*name*/, const WideChar* /*wideName*/) {}

}  // namespace vek
