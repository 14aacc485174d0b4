// Reading block headers: readBlockHeader decodes the header at the file
// position into the ArchiveReader, decrypting it first when the archive
// encrypts its headers; the finders walk the block chain with it.
//
// Sections: the entry decoder (file blocks and sub-blocks, Unicode names,
// extended times), readBlockHeader, walking the chain, entry properties.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/header_buffer.h"
#include "archive/unicode_names.h"
#include "common/text.h"
#include "crypt/key_derivation.h"
#include "extract/charset.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "startup/message_texts.h"
#include "startup/ui_prompts.h"

namespace vek {

namespace {

// Name fields longer than this are cut; the cursor then stands inside the
// rest of the name and the later fields are read from there.
constexpr size_t nameFieldLimit = 4095;
// The fixed part of a file block or sub-block up to and including the attributes.
constexpr int32_t entryFixedSize = 32;
// Encrypted headers start behind the signature and the 13-byte main block.
constexpr int64_t firstEncryptedHeader = 20;
constexpr uint32_t blocksBetweenPumps = 128;
constexpr uint16_t minimumHeaderSize = 7;
constexpr size_t aesBlock = 16;
constexpr uint32_t unknownSizeHigh = 0x7FFFFFFF;
constexpr uint32_t attributeDirectory = 0x10;
constexpr uint32_t attributeArchive = 0x20;
constexpr uint32_t attributeVolumeLabel = 0x08;
// Read, write and search for the owner: the mode bits 0700.
constexpr uint32_t ownerFolderAccess = 0700;
// Host systems from here on carry no attributes of their own.
constexpr uint8_t firstHostWithoutAttributes = 6;

int64_t joinHalves(uint32_t high, uint32_t low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// Position arithmetic wraps instead of overflowing: a wrapped result is
// caught by the check that the next block lies beyond the current one.
int64_t addWrapping(int64_t position, int64_t delta) {
  return static_cast<int64_t>(static_cast<uint64_t>(position) + static_cast<uint64_t>(delta));
}

// A group of the extended-time word: bit 3 says the time is stored, bit 2
// adds one second, bits 0-1 count the high-order remainder bytes that follow.
void readTimeGroup(HeaderBuffer& buffer, uint32_t group, TimeRecord* time, bool hasOwnDosTime) {
  if ((group & 8) == 0) return;
  if (hasOwnDosTime) timeFromDos(time, buffer.get32());
  if ((group & 4) != 0) time->second++;
  const uint32_t count = group & 3;
  uint32_t remainder = 0;
  for (uint32_t j = 0; j < count; j++) remainder |= static_cast<uint32_t>(buffer.getByte()) << (8 * (j + 3 - count));
  time->remainder = remainder;
}

void readExtendedTimes(HeaderBuffer& buffer, BlockEntry* entry) {
  const uint32_t word = buffer.get16();
  readTimeGroup(buffer, (word >> 12) & 0xF, &entry->mtime, false);
  readTimeGroup(buffer, (word >> 8) & 0xF, &entry->ctime, true);
  readTimeGroup(buffer, (word >> 4) & 0xF, &entry->atime, true);
  readTimeGroup(buffer, word & 0xF, &entry->arctime, true);
}

void replaceSlashes(char* name) {
  for (char* p = name; *p != 0; p = nextChar(p)) {
    if (*p == '/') *p = '\\';
  }
}

void replaceSlashes(WideChar* name) {
  for (WideChar* p = name; *p != 0; p++) {
    if (*p == u'/') *p = u'\\';
  }
}

// The Unicode form of a file block's name; field is the terminated name
// field of fieldSize bytes, name the narrow name already taken from it.
void buildWideName(const uint8_t* field, size_t fieldSize, BlockEntry* entry) {
  const size_t zeroAt = strnlen(reinterpret_cast<const char*>(field), fieldSize);
  if (zeroAt == fieldSize) {
    // The capacity leaves room for one unit less than the name buffer: the
    // narrow form made from it must fit the 1024-byte name as well.
    decodeUtf8Name(reinterpret_cast<const char*>(field), entry->wideName, nameCapacity - 1);
    wideToNarrow(entry->wideName, entry->name, nameCapacity);
    ansiToOem(entry->name, entry->name, nameCapacity);
  } else {
    decodeEncodedWideName(field, fieldSize, zeroAt + 1, entry->wideName, nameCapacity);
  }
}

// ---- The entry decoder

// Decodes the fields of a file block or sub-block after the common header.
// Returns false when the header CRC does not match; the entry is complete
// either way.
bool decodeEntry(HeaderBuffer& buffer, const BaseHeader& base, BlockEntry* entry) {
  clearBlockEntry(entry);
  entry->crc = base.crc;
  entry->type = base.type;
  entry->flags = base.flags;
  entry->headSize = base.headSize;
  entry->packSize = buffer.get32();
  entry->unpSize = buffer.get32();
  entry->hostOs = buffer.getByte();
  entry->fileCrc = buffer.get32();
  entry->dosTime = buffer.get32();
  entry->unpVer = buffer.getByte();
  entry->method = buffer.getByte();
  entry->nameSize = buffer.get16();
  entry->attributes = buffer.get32();
  if ((entry->flags & fileLargeSizes) != 0) {
    entry->highPackSize = buffer.get32();
    entry->highUnpSize = buffer.get32();
  } else if (entry->unpSize == 0xFFFFFFFFu) {
    // The archive does not state the size: mark it with a huge value.
    entry->unpSize = 0;
    entry->highUnpSize = unknownSizeHigh;
  }
  entry->fullPackSize = joinHalves(entry->highPackSize, entry->packSize);
  entry->fullUnpSize = joinHalves(entry->highUnpSize, entry->unpSize);

  uint8_t field[nameFieldLimit + 1];
  const size_t fieldSize = entry->nameSize < nameFieldLimit ? entry->nameSize : nameFieldLimit;
  buffer.getBytes(field, fieldSize);
  field[fieldSize] = 0;
  copyText(entry->name, reinterpret_cast<const char*>(field), nameCapacity);

  if (entry->type == blockSub) {
    int32_t dataSize = static_cast<int32_t>(entry->headSize) - entry->nameSize - entryFixedSize;
    if ((entry->flags & fileSalt) != 0) dataSize -= 8;
    if (dataSize > 0) {
      entry->data.resize(static_cast<size_t>(dataSize));
      buffer.getBytes(entry->data.data(), static_cast<size_t>(dataSize));
    }
  } else {
    if ((entry->flags & fileUnicodeName) != 0) buildWideName(field, fieldSize, entry);
    if (entry->wideName[0] == 0) entry->flags &= static_cast<uint16_t>(~fileUnicodeName);
    if (entry->unpVer < 20 && (entry->attributes & attributeDirectory) != 0) {
      entry->flags |= fileDirectoryMask;
    }
    if (entry->hostOs >= firstHostWithoutAttributes) {
      entry->attributes =
          (entry->flags & fileDirectoryMask) == fileDirectoryMask ? attributeDirectory : attributeArchive;
    }
    replaceSlashes(entry->name);
    replaceSlashes(entry->wideName);
  }

  if ((entry->flags & fileSalt) != 0) buffer.getBytes(entry->salt, sizeof(entry->salt));
  timeFromDos(&entry->mtime, entry->dosTime);
  clearTime(&entry->ctime);
  clearTime(&entry->atime);
  clearTime(&entry->arctime);
  if ((entry->flags & fileExtendedTime) != 0) readExtendedTimes(buffer, entry);

  // An old file comment ends the header; the CRC then covers only what was decoded.
  return buffer.crc((base.flags & fileOldComment) != 0) == entry->crc;
}

}  // namespace

// ---- readBlockHeader

int32_t ArchiveReader::readBlockHeader() {
  // A wrong header password closes the archive; nothing is left to read.
  if (!isOpen()) return 0;
  HeaderBuffer buffer;
  currentBlockPos = currentPosition();

  const bool encrypted = headersEncrypted && currentBlockPos >= static_cast<int64_t>(sfxOffset) + firstEncryptedHeader;
  if (encrypted) {
    if (readBlock(headerSalt, sizeof(headerSalt)) != static_cast<int32_t>(sizeof(headerSalt))) return 0;
    if (settings->headerPassword[0] == 0 &&
        !askPassword(passwordForHeaders, name(), settings->headerPassword, sizeof(settings->headerPassword))) {
      closeFile();
      fatalExit(codeUserBreak);
    }
    deriveKey(&headerCipher, settings->headerPassword, headerSalt, mainHeader.encryptVersion >= 36, false);
    buffer.attachCipher(&headerCipher);
  }

  const size_t started = buffer.readFrom(*this, minimumHeaderSize);
  if (started == 0) {
    const int64_t length = totalLength();
    if (currentBlockPos > length || nextBlockPos > length) {
      reportError(name(), loadText(msgUnexpectedEnd));
      setErrorCode(codeWarning);
    }
    return 0;
  }
  if (started < minimumHeaderSize) return endInsideHeader();

  baseHeader.crc = buffer.get16();
  baseHeader.type = buffer.getByte();
  baseHeader.flags = buffer.get16();
  baseHeader.headSize = buffer.get16();
  if (baseHeader.headSize < minimumHeaderSize) {
    reportError(name(), loadText(msgFileHeaderCorrupt), "???");
    brokenHeader = true;
    setErrorCode(codeCrc);
    return 0;
  }

  // Old comment blocks, and main blocks that embed an old comment, are read
  // only up to their fixed 13 bytes; the rest is skipped unread.
  const bool shortForm = baseHeader.type == blockOldComment ||
                         (baseHeader.type == blockMain && (baseHeader.flags & mainOldComment) != 0);
  const size_t rest = shortForm ? 6 : static_cast<size_t>(baseHeader.headSize - minimumHeaderSize);
  // With encrypted headers a wrong password makes the size field random, so a
  // short read there is left to the CRC check, which reports the password.
  if (buffer.readFrom(*this, rest) < rest && !encrypted) return endInsideHeader();
  nextBlockPos = currentBlockPos + baseHeader.headSize;

  switch (baseHeader.type) {
    case blockMain:
      mainHeader.crc = baseHeader.crc;
      mainHeader.type = baseHeader.type;
      mainHeader.flags = baseHeader.flags;
      mainHeader.headSize = baseHeader.headSize;
      mainHeader.authPosHigh = buffer.get16();
      mainHeader.authPosLow = buffer.get32();
      mainHeader.encryptVersion = 0;
      if ((mainHeader.flags & mainEncryptVersion) != 0 && (mainHeader.flags & mainOldComment) == 0) {
        mainHeader.encryptVersion = buffer.getByte();
      }
      break;
    case blockFile:
    case blockSub: {
      BlockEntry* entry = baseHeader.type == blockFile ? &fileHeader : &subHeader;
      const bool crcMatches = decodeEntry(buffer, baseHeader, entry);
      nextBlockPos = addWrapping(nextBlockPos, entry->fullPackSize);
      // With encrypted headers a mismatch means a wrong password, which the
      // check below reports; the entry's name would be random bytes.
      if (!crcMatches && !encrypted) {
        if (entry->type == blockSub) appendText(entry->name, "- ???", nameCapacity);
        brokenHeader = true;
        setErrorCode(codeWarning);
        char shownName[nameCapacity];
        oemToAnsi(entry->name, shownName, nameCapacity);
        reportError(name(), loadText(msgFileHeaderCorrupt), shownName);
      }
      break;
    }
    case blockEnd:
      endHeader.crc = baseHeader.crc;
      endHeader.type = baseHeader.type;
      endHeader.flags = baseHeader.flags;
      endHeader.headSize = baseHeader.headSize;
      endHeader.dataCrc = (endHeader.flags & endDataCrc) != 0 ? buffer.get32() : 0;
      endHeader.volumeNumber = (endHeader.flags & endVolumeNumber) != 0 ? buffer.get16() : 0;
      break;
    default:
      if ((baseHeader.flags & flagDataFollows) != 0) nextBlockPos = addWrapping(nextBlockPos, buffer.get32());
      break;
  }

  headerCrc = buffer.crc(false);
  blockType = baseHeader.type;

  if (encrypted) {
    const int64_t fill = (aesBlock - baseHeader.headSize % aesBlock) % aesBlock;
    nextBlockPos = addWrapping(nextBlockPos, fill + static_cast<int64_t>(sizeof(headerSalt)));
    if (headerCrc != baseHeader.crc && !isRebuiltVolumeEnd()) {
      reportError(name(), loadText(msgEncryptedCrcFailed), name());
      closeFile();
      brokenHeader = true;
      setErrorCode(codeCrc);
      return 0;
    }
  }

  if (nextBlockPos <= currentBlockPos) {
    reportError(name(), loadText(msgFileHeaderCorrupt), "???");
    brokenHeader = true;
    setErrorCode(codeCrc);
    return 0;
  }
  return static_cast<int32_t>(buffer.dataSize());
}

// The archive ends inside a block header: a cut archive, not a damaged block.
// Decoding the missing bytes as zeros would make an entry without a name.
int32_t ArchiveReader::endInsideHeader() {
  reportError(name(), loadText(msgUnexpectedEnd));
  setErrorCode(codeWarning);
  return 0;
}

// An end block of a volume whose end was rebuilt may have lost its last 7
// bytes to zeros; with encrypted headers that must not count as a wrong password.
bool ArchiveReader::isRebuiltVolumeEnd() {
  if (blockType != blockEnd || (endHeader.flags & endRebuilt) == 0) return false;
  const int64_t position = currentPosition();
  if (position < 7) return false;
  FilePositionGuard guard;
  guard.savePosition(*this);
  uint8_t tail[7] = {1, 1, 1, 1, 1, 1, 1};
  seekTo(position - 7, 0);
  const bool complete = readBlock(tail, sizeof(tail)) == static_cast<int32_t>(sizeof(tail));
  guard.restorePosition();
  if (!complete) return false;
  for (uint8_t byte : tail) {
    if (byte != 0) return false;
  }
  return true;
}

// ---- Walking the chain

void ArchiveReader::seekToNextBlock() { seekTo(nextBlockPos, 0); }

int32_t ArchiveReader::findBlock(uint8_t type) {
  for (uint32_t count = 1;; count++) {
    const int32_t size = readBlockHeader();
    if (size == 0) return 0;
    if (blockType == type) return size;
    if (blockType == blockEnd) return 0;
    seekToNextBlock();
    if (count % blocksBetweenPumps == 0) pumpMessages();
  }
}

int32_t ArchiveReader::findSubBlock(const char* subName) {
  for (;;) {
    const int32_t size = readBlockHeader();
    if (size == 0) return 0;
    if (blockType == blockSub && strcmp(subHeader.name, subName) == 0) return size;
    if (blockType == blockEnd) return 0;
    seekToNextBlock();
  }
}

// ---- Entry properties

bool ArchiveReader::isDirectoryEntry() const {
  return (fileHeader.flags & fileDirectoryMask) == fileDirectoryMask;
}

bool ArchiveReader::isVolumeLabel() const {
  return fileHeader.hostOs <= hostWin32 && (fileHeader.attributes & attributeVolumeLabel) != 0;
}

void ArchiveReader::normalizeAttributes() {
  if (fileHeader.hostOs < hostUnix) return;
  uint32_t attributes = isDirectoryEntry() ? attributeDirectory : attributeArchive;
  // A Unix host stores the file's mode. Where files have modes, its
  // permission bits come back as the user's own files would get them
  // (the mask drops set-user-id, set-group-id and sticky, and what the
  // user's creation mask forbids); elsewhere the attributes stay neutral.
  // The creation mask is read once per archive: reading it takes two system
  // calls, which would be a fair share of the cost of a small file.
  if (!modeMaskRead_) {
    modeMask_ = platform::unixModeMask();
    modeMaskRead_ = true;
  }
  const uint32_t modeMask = modeMask_;
  if (fileHeader.hostOs == hostUnix && modeMask != 0) {
    uint32_t mode = fileHeader.attributes & modeMask;
    // The owner must be able to extract into a folder, whatever it records.
    if (isDirectoryEntry()) mode |= ownerFolderAccess;
    attributes |= platform::attributeUnixModeFlag | mode << platform::attributeUnixModeShift;
  }
  fileHeader.attributes = attributes;
}

}  // namespace vek
