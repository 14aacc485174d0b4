// The file-block half of the extraction driver: names, selection, the folder
// or output file, and the data run through the stream with its CRC check.
//
// Order of a file block: stop conditions, names (OEM to ANSI, the Unicode
// form, both made safe), selection, announcement and password, output name,
// method check, then either a folder or an output file, the data, and the
// finishing touches (time, attributes). In a solid archive every file passes
// through the decoder in order, wanted or not, so unwanted ones are decoded
// with their output discarded.
#include <string.h>

#include "archive/archive_reader.h"
#include "common/text.h"
#include "extract/charset.h"
#include "extract/disk_file.h"
#include "extract/extractor.h"
#include "extract/file_system.h"
#include "extract/output_file.h"
#include "extract/paths.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/ui_prompts.h"

namespace vek {

namespace {

constexpr size_t wideNameCapacity = 1024;

void appendWide(WideChar* output, const WideChar* source, size_t capacity) {
  size_t length = wideLength(output);
  if (length + 1 >= capacity) return;
  copyWide(output + length, source, capacity - length);
}

const TimeRecord* timeIf(int32_t mode, const TimeRecord& record) { return mode != 0 ? &record : nullptr; }

}  // namespace

bool Extractor::processFileBlock(ExtractSettings* settings, ArchiveReader* archive) {
  BlockEntry& entry = archive->fileHeader;
  lastFileDone = false;
  if (authenticityFound) return false;
  // Every mask named one file exactly, and each has been found.
  if (matchedCount >= static_cast<int32_t>(settings->fileMasks.count()) && allMatchesExact) return false;

  oemToAnsi(entry.name, entry.name, sizeof entry.name);
  char localName[nameCapacity];
  copyText(localName, entry.name, sizeof localName);
  WideChar localWideName[wideNameCapacity];
  localWideName[0] = 0;
  bool exact = false;
  bool selected = selectFile(settings, entry, &exact);
  if (selected && settings->fileFilter != nullptr && !settings->fileFilter(settings->fileFilterContext, entry)) {
    selected = false;
  }
  if (selected && !exact) allMatchesExact = false;

  bool unicodeName = (entry.flags & fileUnicodeName) != 0;
  if (unicodeName) {
    copyWide(localWideName, entry.wideName, wideNameCapacity);
    makeSafeRelativeW(localWideName, localWideName, wideNameCapacity);
    char converted[nameCapacity];
    if (wideToNarrow(localWideName, converted, sizeof converted) && isNameValid(converted)) {
      copyText(localName, converted, sizeof localName);
    }
  }
  makeSafeRelative(localName, localName, sizeof localName);

  if (archive->isVolumeLabel()) return true;
  if ((entry.flags & fileOldVersion) != 0 && !exact) selected = false;

  archive->normalizeAttributes();
  stream.continuesInNextVolume = (entry.flags & fileSplitAfter) != 0;
  stream.nextVolumeMissing = false;
  archive->seekTo(archive->nextBlockPos - entry.fullPackSize, 0);

  bool discard = false;
  bool extract = false;
  bool skipSolid = false;
  // An unwanted file of a non-solid archive is passed over without a word.
  if (selected || archive->isSolid) {
    skipSolid = !selected;
    if (!announceFile(localName, skipSolid)) return false;

    bool encrypted = (entry.flags & fileEncrypted) != 0;
    if (encrypted && filePassword[0] == 0 &&
        !askPassword(passwordForFile, localName, filePassword, sizeof filePassword)) {
      writeErrorLine(nullptr);
      writeErrorLine(loadText(msgWrongPassword), localName);
      passwordPromptFailed = true;
      return false;
    }

    copyText(destName, settings->destPath, sizeof destName);
    appendText(destName, localName, sizeof destName);
    destWideName[0] = 0;
    if (unicodeName) {
      if (settings->destWidePath[0] != 0) {
        copyWide(destWideName, settings->destWidePath, wideNameCapacity);
      } else if (!narrowToWide(settings->destPath, destWideName, wideNameCapacity)) {
        destWideName[0] = 0;
      }
      appendWide(destWideName, localWideName, wideNameCapacity);
    }

    // A file that began in an earlier volume cannot be extracted from its middle.
    extract = !skipSolid && (entry.flags & fileSplitBefore) == 0;

    if (entry.unpVer != 29 && entry.unpVer != 36 && entry.method != methodStored) {
      reportError(archiveName, loadText(msgUnknownMethod), localName);
      extract = false;
      setErrorCode(codeWarning);
    }

    if (archive->isDirectoryEntry()) {
      if (extract && settings->testOnly) {
        extractedCount++;
      } else if (extract) {
        extractFolder(settings, entry);
      }
      return true;
    }

    DiskFile output;
    if (extract && settings->testOnly) {
      // A test decodes the data and checks its CRC without writing anything.
      discard = true;
    } else if (extract && !createOutput(&output, entry)) {
      extract = false;
    }
    if (!extract && archive->isSolid) {
      skipSolid = true;
      discard = true;
      extract = true;
    }
    if (extract) extractData(settings, archive, &output, localName, discard, skipSolid);
    // output goes here: a created file that is still open is closed and deleted.
  }
  if (selected) matchedCount++;

  if (stream.nextVolumeMissing || !archive->isOpen()) return false;
  if (!extract) archive->seekToNextBlock();
  return true;
}

void Extractor::extractFolder(ExtractSettings* settings, const BlockEntry& entry) {
  extractedCount++;
  // A link in the folder's place would take the folder's files wherever it points.
  if (isLinkAttribute(getAttributes(destName, destWideName))) {
    reportError(archiveName, loadText(msgCannotCreateFolder), destName);
    setErrorCode(codeCreate);
    return;
  }
  int result = makeDirectory(destName, destWideName, entry.attributes);
  if (result != directoryCreated) {
    if (pathExists(destName, destWideName) && !isDirectoryAttribute(getAttributes(destName, destWideName))) {
      // A file holds the name: the replace question decides whether it goes.
      bool skipped = false;
      prepareOutputFile(nullptr, destName, destWideName, entry.dosTime,
                        static_cast<uint64_t>(entry.fullUnpSize), &skipped);
    }
    makeDirectoryChain(destName, destWideName, true);
    result = makeDirectory(destName, destWideName, entry.attributes);
  }

  if (result == directoryCreated) {
    lastFileDone = true;
  } else if (isDirectoryAttribute(getAttributes(destName, destWideName))) {
    setAttributes(destName, destWideName, entry.attributes);
    lastFileDone = true;
  } else {
    reportError(archiveName, loadText(msgCannotCreateFolder), destName);
    setErrorCode(codeCreate);
  }
  if (lastFileDone) {
    setTimesByName(destName, timeIf(settings->mtimeMode, entry.mtime), timeIf(settings->ctimeMode, entry.ctime),
                   timeIf(settings->atimeMode, entry.atime));
  }
}

bool Extractor::createOutput(DiskFile* output, const BlockEntry& entry) {
  bool skipped = false;
  uint64_t newSize = static_cast<uint64_t>(entry.fullUnpSize);
  if (prepareOutputFile(output, destName, destWideName, entry.dosTime, newSize, &skipped)) return true;
  if (skipped) return false;

  reportCreateError(destName);
  setErrorCode(codeCreate);
  if (isNameValid(destName)) return false;
  // A name Windows cannot hold gets one more try with its characters replaced.
  makeNameValid(destName, true);
  destWideName[0] = 0;
  makeDirectoryChain(destName, nullptr, true);
  if (prepareOutputFile(output, destName, destWideName, entry.dosTime, newSize, &skipped)) return true;
  if (!skipped) reportCreateError(destName);
  return false;
}

void Extractor::extractData(ExtractSettings* settings, ArchiveReader* archive, DiskFile* output,
                            const char* shownName, bool discard, bool skipSolid) {
  const BlockEntry& entry = archive->fileHeader;
  if (!skipSolid) {
    // A device name such as CON opens the console, not a file: writing there
    // would send the data nowhere the user expects.
    if (!discard && output->isCharDeviceOrPipe()) stopOnWriteError(destName);
    extractedCount++;
  }

  bool encrypted = (entry.flags & fileEncrypted) != 0;
  stream.packedRead = 0;
  stream.unpackedWritten = 0;
  stream.unpackedCrc = 0xFFFFFFFFu;
  stream.packedCrc = 0xFFFFFFFFu;
  stream.setDecryption(encrypted ? entry.unpVer : 0, filePassword,
                       (entry.flags & fileSalt) != 0 ? entry.salt : nullptr, entry.unpVer >= 36);
  stream.packedLeft = entry.fullPackSize;
  stream.setFiles(archive, output);
  stream.discardOutput = discard;
  stream.skipUnpackedCrc = skipSolid;

  // Giving the file its length first keeps it in one piece on disk; sizes
  // the packed data cannot plausibly produce are not reserved.
  if (!discard && !archive->brokenHeader && belowExpansionLimit(entry.fullUnpSize, entry.fullPackSize) &&
      (entry.fullUnpSize < 100000000 || archive->totalLength() > entry.fullPackSize)) {
    output->reserveLength(entry.fullUnpSize);
  }
  output->deleteOnAbort = true;

  if ((entry.flags & fileSplitBefore) == 0) {
    if (entry.method == methodStored) {
      stream.copyStored(entry.fullUnpSize);
    } else {
      decoder.fileSize = entry.fullUnpSize;
      // Decoding may move on to later volumes: the file is named by its first part.
      const int64_t headerPos = archive->currentBlockPos;
      const uint32_t commandsBefore = decoder.filterCommandsRead;
      decoder.decodeFile(entry.unpVer, (entry.flags & fileSolid) != 0);
      if (settings->fileDecoded != nullptr) {
        settings->fileDecoded(settings->fileDecodedContext, headerPos, entry.name,
                              decoder.filterCommandsRead - commandsBefore);
      }
    }
  }
  // The output object ends with this block; the stream must not keep it.
  stream.outputFile = nullptr;
  if (archive->isOpen()) archive->seekToNextBlock();

  bool crcFailed = false;
  if (!skipSolid && static_cast<uint32_t>(~stream.unpackedCrc) != entry.fileCrc) {
    reportError(archiveName, loadText(encrypted ? msgEncryptedCrcFailed : msgCrcFailed), shownName);
    setErrorCode(codeCrc);
    crcFailed = true;
  }
  // A file that failed its CRC stays open, so its owner deletes it.
  if (discard || crcFailed) return;
  output->applyTimes(timeIf(settings->mtimeMode, entry.mtime), timeIf(settings->ctimeMode, entry.ctime),
                     timeIf(settings->atimeMode, entry.atime));
  output->closeFile();
  output->applyAttributes(entry.attributes);
  lastFileDone = true;
}

}  // namespace vek
