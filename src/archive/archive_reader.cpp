// ArchiveReader: construction, the signature search and the opening check
// that reads the main block and looks ahead for a comment sub-block.
#include "archive/archive_reader.h"

#include <string.h>

#include "crypt/crc32.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"

namespace vek {

namespace {

// The search reads one window behind the first 7 bytes; the buffer keeps
// 16 spare bytes beyond the largest read.
constexpr uint32_t searchBufferSize = 0x80000;
constexpr uint32_t searchReadSize = searchBufferSize - 16;
constexpr uint32_t signatureSize = archiveSignatureSize;
constexpr uint8_t highestEncryptVersion = 36;
// An archive of small files is read a header and a few packed bytes at a
// time; one read of this size serves many of them.
constexpr uint32_t readAheadSize = 0x10000;

// The signature as the engine keeps it: every byte XORed with a mask, so the
// seven bytes never stand together in the module image that the search scans.
constexpr uint8_t signatureMask = 0xA5;
constexpr uint8_t maskedSignature[archiveSignatureSize] = {
    0x56 ^ signatureMask, 0x65 ^ signatureMask, 0x6B ^ signatureMask, 0x21 ^ signatureMask,
    0x1A ^ signatureMask, 0x07 ^ signatureMask, 0x00 ^ signatureMask};
constexpr uint8_t signatureFirstByte = 0x56;

bool isSignatureAt(const uint8_t* bytes) { return matchesSignature(bytes, signatureSize); }

}  // namespace

bool matchesSignature(const uint8_t* bytes, size_t count) {
  for (size_t k = 0; k < count && k < archiveSignatureSize; k++) {
    if ((bytes[k] ^ signatureMask) != maskedSignature[k]) return false;
  }
  return true;
}

ArchiveReader::ArchiveReader(ExtractSettings* givenSettings) : settings(givenSettings) {
  enableReadAhead(readAheadSize);
  aesInitTables();
  crc32BuildTable();
  commentStream.initStream();
  initExtractSettings(&defaultSettings);
  if (settings == nullptr) settings = &defaultSettings;
  mainHeader.type = blockMain;
  mainHeader.headSize = 13;
  clearBlockEntry(&fileHeader);
  clearBlockEntry(&subHeader);
}

ArchiveReader::~ArchiveReader() {
  fileHeader.data.wipeAndFree();
  subHeader.data.wipeAndFree();
  wipeExtractSettings(&defaultSettings);
  aesWipe(&headerCipher);
  closeFile();
}

bool ArchiveReader::checkArchive(bool allowBadMainCrc) {
  headersEncrypted = false;
  modeMaskRead_ = false;
  uint8_t start[signatureSize];
  if (readBlock(start, signatureSize) != static_cast<int32_t>(signatureSize)) return false;
  sfxOffset = 0;

  if (!isSignatureAt(start)) {
    uint8_t* window = static_cast<uint8_t*>(platform::allocate(searchBufferSize));
    if (window == nullptr) reportOutOfMemory();
    const int64_t searchStart = currentPosition();
    const int32_t got = readBlock(window, searchReadSize);
    bool found = false;
    // The whole signature must lie within the bytes read.
    for (int32_t i = 0; i + static_cast<int32_t>(signatureSize) <= got; i++) {
      if (window[i] == signatureFirstByte && isSignatureAt(window + i)) {
        sfxOffset = static_cast<uint32_t>(searchStart + i);
        seekTo(sfxOffset, 0);
        readBlock(start, signatureSize);
        found = true;
        break;
      }
    }
    platform::release(window);
    if (!found) return false;
  }

  // Without a readable block behind the signature there is no archive, and
  // nextBlockPos would still describe some earlier file.
  if (readBlockHeader() == 0) return false;
  seekToNextBlock();

  if (headerCrc != mainHeader.crc) {
    reportError(name(), loadText(msgArchiveHeaderCorrupt));
    if (!allowBadMainCrc) return false;
  }

  isSolid = (mainHeader.flags & mainSolid) != 0;
  hasComment = (mainHeader.flags & mainOldComment) != 0;
  headersEncrypted = (mainHeader.flags & mainHeadersEncrypted) != 0;

  if (mainHeader.encryptVersion > highestEncryptVersion) {
    setErrorCode(codeWarning);
    return false;
  }

  // A comment sub-block may stand in front of the first file block.
  FilePositionGuard guard;
  guard.savePosition(*this);
  const int64_t savedCurrent = currentBlockPos;
  const int64_t savedNext = nextBlockPos;
  while (readBlockHeader() != 0 && blockType == blockSub) {
    if (strcmp(subHeader.name, "CMT") == 0) hasComment = true;
    seekToNextBlock();
  }
  currentBlockPos = savedCurrent;
  nextBlockPos = savedNext;
  guard.restorePosition();
  return true;
}

bool ArchiveReader::openAndCheck(const char* archiveName, const WideChar* wideArchiveName) {
  if (!openOrReport(archiveName, wideArchiveName)) return false;
  if (!checkArchive(false)) {
    reportError(name(), loadText(msgUnknownFormat));
    closeFile();
    return false;
  }
  return true;
}

void ArchiveReader::checkOrStop(bool allowBadMainCrc) {
  if (!checkArchive(allowBadMainCrc)) {
    reportError(name(), loadText(msgUnknownFormat));
    fatalExit(codeFatal);
  }
}

}  // namespace vek
