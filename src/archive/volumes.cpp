// The volume switch. Only the first volume is read for now: the switch
// reports the missing volume and leaves the current one open where it was.
#include "archive/volumes.h"

#include "archive/archive_reader.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"

namespace vek {

bool switchToNextVolume(ArchiveReader* archive, PackedStream* /*stream*/, char /*commandLetter*/) {
  reportError(archive != nullptr ? archive->name() : "", loadText(msgVolumeAbsent));
  return false;
}

}  // namespace vek
