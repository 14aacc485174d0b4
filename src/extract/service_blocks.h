// Service sub-blocks that belong to the file extracted just before them:
// "ACL" carries its security descriptor, "STM" one of its alternate data
// streams.
//
// Neither is restored yet, on any platform: applyServiceBlock accepts the
// sub-block and leaves the file as it is. Restoring descriptors (when
// settings->restoreSecurity is set) and streams arrives with that feature.
#pragma once

#include "platform/platform.h"

namespace vek {

class ArchiveReader;
struct ExtractSettings;

// The archive's current sub-block applied to the file named by name and
// wideName (null or empty when it has no wide name).
void applyServiceBlock(ExtractSettings* settings, ArchiveReader* archive, const char* name,
                       const WideChar* wideName);

}  // namespace vek
