// The volume switch: checks the packed data of the part that ended, finds
// the next volume (by its derived name, by the old scheme's name, or by
// asking the user), opens it in place of the current one and hands the
// continuation of the current file to the packed stream.
#include "archive/volumes.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "common/text.h"
#include "extract/paths.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/ui_prompts.h"
#include "unpack/packed_stream.h"

namespace vek {

namespace {

// Packed data CRCs are recorded from unpack version 20 on; all ones means none.
constexpr uint8_t firstVersionWithPartCrc = 20;
constexpr uint32_t noPartCrc = 0xFFFFFFFFu;

// Opens the next volume into archive, asking the user while it cannot be
// found. False when the user gives up.
bool openNextVolume(ArchiveReader* archive, const char* currentName, bool oldNumbering) {
  char volumeName[volumeNameCapacity];
  copyText(volumeName, currentName, sizeof volumeName);
  nextVolumeName(volumeName, oldNumbering);
  bool firstFailure = true;
  // A name that did not change (no number to count) is not the next volume.
  while (strcmp(volumeName, currentName) == 0 || !archive->openExisting(volumeName, nullptr)) {
    if (firstFailure) {
      firstFailure = false;
      // A set renamed to the old scheme's counter extensions is still found.
      char oldName[volumeNameCapacity];
      copyText(oldName, currentName, sizeof oldName);
      nextVolumeName(oldName, true);
      if (!oldNumbering && archive->openExisting(oldName, nullptr)) return true;
    }
    if (!askNextVolume(volumeName)) return false;
  }
  return true;
}

}  // namespace

bool switchToNextVolume(ArchiveReader* archive, PackedStream* stream, char /*commandLetter*/) {
  BlockEntry* entry = archive->blockType == blockSub ? &archive->subHeader : &archive->fileHeader;
  const uint8_t continuingType = archive->blockType == blockSub ? blockSub : blockFile;
  const bool continues =
      archive->blockType == blockFile || (archive->blockType == blockSub && (entry->flags & fileSplitAfter) != 0);

  if (stream != nullptr && continues && entry->unpVer >= firstVersionWithPartCrc && entry->fileCrc != noPartCrc &&
      static_cast<uint32_t>(~entry->fileCrc) != stream->packedCrc) {
    reportError(archive->name(), loadText(msgPackedCrcFailed), entry->name);
  }

  char previousName[volumeNameCapacity];
  WideChar previousWideName[volumeNameCapacity];
  copyText(previousName, archive->name(), sizeof previousName);
  copyWide(previousWideName, archive->wideName(), volumeNameCapacity);
  const int64_t previousPosition = archive->currentPosition();
  archive->closeFile();

  const bool oldNumbering = (archive->mainHeader.flags & mainNewNumbering) == 0;
  if (!openNextVolume(archive, previousName, oldNumbering)) {
    reportError(previousName, loadText(msgVolumeAbsent));
    archive->openExisting(previousName, previousWideName[0] != 0 ? previousWideName : nullptr);
    archive->seekTo(previousPosition, 0);
    return false;
  }

  archive->checkOrStop(true);
  writeLine(loadText(msgExtractingFrom), nameOfPath(archive->name()));

  if (continues) {
    archive->findBlock(continuingType);
  } else {
    archive->readBlockHeader();
  }
  if (archive->blockType == blockFile) {
    archive->normalizeAttributes();
    archive->seekTo(archive->nextBlockPos - archive->fileHeader.fullPackSize, 0);
  }

  if (stream != nullptr) {
    stream->continuesInNextVolume = (entry->flags & fileSplitAfter) != 0;
    stream->packedLeft = entry->fullPackSize;
    stream->progressTotal = static_cast<uint64_t>(archive->totalLength());
    stream->packedRead = 0;
    stream->packedCrc = 0xFFFFFFFFu;
  }
  return true;
}

}  // namespace vek
