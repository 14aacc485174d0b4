// Applying "ACL" and "STM" sub-blocks to the file extracted last.
//
// Sections: whether the system keeps them; privileges; descriptors; streams.
#include "extract/service_blocks.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/comments.h"
#include "common/text.h"
#include "extract/charset.h"
#include "extract/descriptor_check.h"
#include "extract/disk_file.h"
#include "extract/extract_settings.h"
#include "extract/file_system.h"
#include "extract/stream_paths.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"

namespace vek {

namespace {

// SetFileSecurity's information bits.
constexpr uint32_t ownerSecurityInformation = 0x1;
constexpr uint32_t groupSecurityInformation = 0x2;
constexpr uint32_t daclSecurityInformation = 0x4;
constexpr uint32_t saclSecurityInformation = 0x8;

ServiceDataSupport supportOverride = ServiceDataSupport::system;
bool privilegesRequested = false;
bool securityPrivilegeGranted = false;

bool systemKeepsServiceData() {
  if (supportOverride != ServiceDataSupport::system) return supportOverride == ServiceDataSupport::present;
  return ntVersion() != 0 && platform::keepsSecurityAndStreams();
}

}  // namespace

void setServiceDataSupportForTests(ServiceDataSupport support) { supportOverride = support; }

void applyServiceBlock(ExtractSettings* settings, ArchiveReader* archive, const char* name, const WideChar* wideName) {
  const char* blockName = archive->subHeader.name;
  if (settings->restoreSecurity && strcmp(blockName, "ACL") == 0) {
    applySecurityBlock(archive, name, wideName);
  } else if (strcmp(blockName, "STM") == 0) {
    applyStreamBlock(archive, name, wideName);
  }
}

// ---- Privileges

void enableSecurityPrivileges() {
  if (privilegesRequested) return;
  privilegesRequested = true;
  // The restore privilege lets an owner other than the user be set; whether
  // it came is not needed.
  static const char* const privileges[] = {"SeSecurityPrivilege", "SeRestorePrivilege"};
  bool granted[2] = {false, false};
  if (platform::enablePrivileges(privileges, granted, 2)) securityPrivilegeGranted = granted[0];
}

// ---- Descriptors

void applySecurityBlock(ArchiveReader* archive, const char* name, const WideChar* wideName) {
  if (!systemKeepsServiceData()) return;
  ByteArray descriptor;
  if (!readSubBlockData(archive, &descriptor, nullptr)) return;
  enableSecurityPrivileges();
  uint32_t information = ownerSecurityInformation | groupSecurityInformation | daclSecurityInformation;
  if (securityPrivilegeGranted) information |= saclSecurityInformation;
  const bool applied = isDescriptorWithin(descriptor.data(), descriptor.size()) &&
                       platform::setFileSecurity(name, wideName, information, descriptor.data());
  if (!applied) {
    setErrorCode(codeWarning);
    // Message 996 has no text: the line stays silent, the warning counts.
    reportError(archive->name(), loadText(msgSecurityNotApplied), archive->name(), name);
  }
}

// ---- Streams

void applyStreamBlock(ArchiveReader* archive, const char* name, const WideChar* wideName) {
  if (!systemKeepsServiceData()) return;
  WideChar host[nameCapacity];
  if (wideName != nullptr && wideName[0] != 0) {
    copyWide(host, wideName, nameCapacity);
  } else if (!narrowToWide(name, host, nameCapacity)) {
    host[0] = 0;
  }
  const ByteArray& storedName = archive->subHeader.data;
  WideChar streamPath[nameCapacity];
  if (!buildStreamPath(host, storedName.data(), storedName.size() / 2, streamPath, nameCapacity)) {
    setErrorCode(codeCrc);
    return;
  }

  // Writing a stream changes the host's times, and a read-only host takes
  // no stream: both are put back afterwards.
  FoundFile found;
  const bool hostFound = queryFile(name, wideName, &found);
  const bool readOnly = hostFound && (found.attributes & platform::attributeReadOnly) != 0;
  if (readOnly) {
    // Without the Unix mode, whose permission bits would keep the file read-only.
    const uint32_t keptBits = ~(platform::attributeReadOnly | platform::attributeUnixModeFlag);
    setAttributes(name, wideName, found.attributes & keptBits);
  }

  char narrowStreamPath[nameCapacity];
  if (!wideToNarrow(streamPath, narrowStreamPath, sizeof narrowStreamPath)) narrowStreamPath[0] = 0;
  DiskFile stream;
  if (stream.createOrReport(narrowStreamPath[0] != 0 ? narrowStreamPath : nullptr, streamPath) &&
      readSubBlockData(archive, nullptr, &stream)) {
    stream.closeFile();
  }

  DiskFile hostFile;
  if (hostFound && hostFile.openExisting(name, wideName, true, true)) {
    hostFile.applyRawTimes(found.created, found.accessed, found.modified);
  }
  if (readOnly) setAttributes(name, wideName, found.attributes);
  // A stream whose data failed is still open here; its DiskFile deletes it.
}

}  // namespace vek
