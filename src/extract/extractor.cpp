// The run-level half of the extraction driver: the entry point, the loop
// over the archives and their blocks, and the blocks other than files
// (authenticity marks, service sub-blocks, end blocks and volume changes).
// The file blocks themselves are handled in extract_entry.cpp.
#include "extract/extractor.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "common/text.h"
#include "crypt/aes128.h"
#include "crypt/crc32.h"
#include "extract/file_system.h"
#include "extract/paths.h"
#include "extract/service_blocks.h"
#include "extract/wildcards.h"
#include "platform/platform.h"
#include "startup/error_state.h"

namespace vek {

void extractArchive(const char* archiveName) { extractArchiveFiltered(archiveName, nullptr, nullptr); }

void extractArchiveFiltered(const char* archiveName, bool (*fileFilter)(void* context, const BlockEntry& entry),
                            void* filterContext, RestoredTimes restoredTimes) {
  crc32BuildTable();
  resetErrorState();

  ExtractSettings settings;
  initExtractSettings(&settings);
  copyText(settings.command, "X", sizeof settings.command);
  settings.fileMasks.add("*");
  settings.archiveNames.add(archiveName);
  settings.restoreSecurity = true;
  settings.fileFilter = fileFilter;
  settings.fileFilterContext = filterContext;
  settings.ctimeMode = restoredTimes.created ? 4 : 0;
  settings.atimeMode = restoredTimes.accessed ? 4 : 0;
  {
    Extractor extractor;
    extractor.extractAll(&settings);
  }
  wipeExtractSettings(&settings);
}

Extractor::Extractor()
    : extractedCount(0),
      matchedCount(0),
      allMatchesExact(true),
      lastFileDone(false),
      authenticityFound(false),
      passwordPromptFailed(false) {
  stream.initStream();
  archiveName[0] = 0;
  archiveWideName[0] = 0;
  memset(filePassword, 0, sizeof filePassword);
  destName[0] = 0;
  destWideName[0] = 0;
  decoder.createDecoder(&stream);
  decoder.setWindow(nullptr);
  // The files of one folder follow each other: their folder is walked once.
  platform::rememberWalkedFolders(true);
}

Extractor::~Extractor() {
  platform::rememberWalkedFolders(false);
  decoder.destroyDecoder();
  wipeMemory(filePassword, sizeof filePassword);
  // The last file's key stays in the stream until then.
  aesWipe(&stream.cipher);
}

void Extractor::extractAll(ExtractSettings* settings) {
  passwordPromptFailed = false;
  stream.commandLetter = settings->command[0];
  settings->archiveNames.rewind();
  while (settings->archiveNames.next(archiveName, sizeof archiveName, archiveWideName,
                                     sizeof archiveWideName / sizeof archiveWideName[0])) {
    extractOneArchive(settings);
  }
  if (extractedCount == 0) setErrorCode(codeWarning);
}

void Extractor::extractOneArchive(ExtractSettings* settings) {
  ArchiveReader archive(settings);
  if (!archive.openOrReport(archiveName, archiveWideName[0] != 0 ? archiveWideName : nullptr)) {
    setErrorCode(codeOpen);
    return;
  }
  if (!archive.checkArchive(true)) {
    // Only a file that claims to be an archive makes a missing one worth a warning.
    if (hasExtension(archiveName, "vek")) setErrorCode(codeWarning);
    return;
  }
  // A wrong password for encrypted headers closes the archive during the check.
  if (!archive.isOpen()) return;

  stream.progressTotal = static_cast<uint64_t>(archive.totalLength());
  matchedCount = 0;
  if (settings->headerPassword[0] != 0) copyText(filePassword, settings->headerPassword, sizeof filePassword);
  stream.continuesInNextVolume = false;
  lastFileDone = false;
  authenticityFound = false;
  allMatchesExact = true;

  int32_t size = archive.readBlockHeader();
  while (processBlock(settings, &archive, size)) size = archive.readBlockHeader();
}

bool Extractor::processBlock(ExtractSettings* settings, ArchiveReader* archive, int32_t size) {
  if (size == 0) {
    // The archive ended while a file's data continues: the next volume holds the rest.
    if (!stream.continuesInNextVolume) return false;
    if (!switchToNextVolume(archive, nullptr, stream.commandLetter)) {
      setErrorCode(codeWarning);
      return false;
    }
    authenticityFound = false;
  }

  switch (archive->blockType) {
    case blockFile:
      return processFileBlock(settings, archive);
    case blockOldAuthenticity:
    case blockSignature:
      authenticityFound = true;
      break;
    case blockSub:
      if (strcmp(archive->subHeader.name, "AV") == 0) authenticityFound = true;
      if (lastFileDone) {
        applyServiceBlock(settings, archive, destName, destWideName[0] != 0 ? destWideName : nullptr);
      }
      break;
    case blockEnd:
      if ((archive->endHeader.flags & endNextVolume) == 0) return false;
      if (!switchToNextVolume(archive, nullptr, stream.commandLetter)) {
        setErrorCode(codeWarning);
        return false;
      }
      authenticityFound = false;
      // The switch has read the new volume's first block: read it again here.
      archive->seekTo(archive->currentBlockPos, 0);
      return true;
    default:
      break;
  }
  archive->seekToNextBlock();
  return true;
}

bool Extractor::selectFile(ExtractSettings* settings, const BlockEntry& entry, bool* exact) {
  *exact = false;
  settings->fileMasks.rewind();
  char mask[nameCapacity];
  while (settings->fileMasks.next(mask, sizeof mask)) {
    if (maskMatches(mask, entry.name)) {
      *exact = compareNoCase(mask, entry.name) == 0;
      return true;
    }
  }
  return false;
}

}  // namespace vek
