// Service sub-blocks that belong to the file extracted just before them:
// "ACL" carries its Windows security descriptor, "STM" one of its alternate
// data streams (the stream name in the sub-block header, the content as the
// sub-block's data).
//
// Both take effect only where files have them: an NT-class Windows. On an
// older Windows and on POSIX both are skipped and the file stays as it is.
#pragma once

#include "platform/platform.h"

namespace vek {

class ArchiveReader;
struct ExtractSettings;

// The archive's current sub-block applied to the file named by name and
// wideName (null or empty when it has no wide name): "ACL" when
// settings->restoreSecurity is set, "STM" always; other names are ignored.
// Names compare exactly ("acl" is not "ACL").
void applyServiceBlock(ExtractSettings* settings, ArchiveReader* archive, const char* name, const WideChar* wideName);

// Sets owner, group and access list from the sub-block's descriptor, and the
// system access list too when the security privilege was granted. A
// descriptor the system refuses (or one whose parts lie outside its data)
// records the warning code 1; extraction goes on.
void applySecurityBlock(ArchiveReader* archive, const char* name, const WideChar* wideName);

// Writes the stream "name:stream" from the sub-block's data and leaves the
// host's attributes and its three times as they were. A stored stream name
// that is not one plain name (see stream_paths.h) or a path that would not
// fit is skipped with code 3; a stream that cannot be created records code 9.
void applyStreamBlock(ArchiveReader* archive, const char* name, const WideChar* wideName);

// Asks once per process for the security and restore privileges.
void enableSecurityPrivileges();

// Test seam, for tests only: overrides whether this system keeps descriptors
// and streams. POSIX tests choose present to run the stream logic against
// plain files named "host:stream" (as wine stores streams); Win32 tests
// choose absent to see an old Windows leave files alone.
enum class ServiceDataSupport { system, absent, present };
void setServiceDataSupportForTests(ServiceDataSupport support);

}  // namespace vek
