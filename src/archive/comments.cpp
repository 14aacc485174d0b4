// Reading the archive comment ("CMT" sub-block) and the data of sub-blocks:
// stored or packed, optionally encrypted, into memory or into a file, with
// the CRC checked; UTF-16 comments become narrow text.
#include "archive/comments.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/charset.h"
#include "extract/disk_file.h"
#include "platform/platform.h"
#include "startup/error_state.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace vek {

namespace {

constexpr uint8_t lastSupportedMethod = 0x35;
constexpr uint8_t lastSupportedVersion = 36;
constexpr uint32_t subBlockUtf16 = 0x0001;  // sub-block flag of "CMT": the text is UTF-16LE
// An old comment embedded in the main block sits behind the signature and
// the main block's fixed 13 bytes.
constexpr int64_t oldCommentOffset = 20;

}  // namespace

bool readArchiveComment(const char* archiveName, char** text, int32_t* length) {
  crc32BuildTable();
  resetErrorState();

  bool handedOut = false;
  ArchiveReader archive;
  ByteArray comment;
  if (archive.openAndCheck(archiveName, nullptr) && readComment(&archive, &comment)) {
    size_t size = comment.size();
    char* block = static_cast<char*>(platform::allocate(size + 1));
    if (block == nullptr) reportOutOfMemory();
    memcpy(block, comment.data(), size);
    block[size] = 0;
    *text = block;
    *length = static_cast<int32_t>(size);
    handedOut = true;
  }
  return handedOut;
}

bool readComment(ArchiveReader* archive, ByteArray* comment) {
  if (!archive->hasComment) return false;
  FilePositionGuard guard;
  guard.savePosition(*archive);

  bool found = false;
  if ((archive->mainHeader.flags & mainOldComment) != 0) {
    // The older form inside the main block is passed over: no comment.
    archive->seekTo(archive->sfxOffset + oldCommentOffset, 0);
    archive->readBlockHeader();
  } else {
    archive->seekTo(archive->sfxOffset + archiveSignatureSize + archive->mainHeader.headSize, 0);
    if (archive->findSubBlock("CMT") != 0) found = readCommentData(archive, comment) > 0;
  }
  guard.restorePosition();
  return found;
}

int32_t readCommentData(ArchiveReader* archive, ByteArray* comment) {
  bool utf16 = (archive->subHeader.attributes & subBlockUtf16) != 0;
  if (!readSubBlockData(archive, comment, nullptr)) return 0;
  if (!utf16) return static_cast<int32_t>(comment->size());

  // Units up to the first zero unit; an odd last byte is not part of a unit.
  size_t units = comment->size() / 2;
  WideArray wide(units + 1);
  wideFromLittleEndian(comment->data(), wide.data(), units);
  wide[units] = 0;
  // A UTF-16 unit never needs more than 4 narrow bytes.
  size_t capacity = 4 * units + 1;
  comment->resize(capacity);
  char* narrow = reinterpret_cast<char*>(comment->data());
  if (!wideToNarrow(wide.data(), narrow, capacity)) narrow[0] = 0;
  narrow[capacity - 1] = 0;
  size_t length = strlen(narrow);
  comment->resize(length);
  return static_cast<int32_t>(length);
}

bool readSubBlockData(ArchiveReader* archive, ByteArray* data, DiskFile* output) {
  const BlockEntry& entry = archive->subHeader;
  if (archive->headerCrc != entry.crc) {
    setErrorCode(codeCrc);
    return false;
  }
  if (entry.method < methodStored || entry.method > lastSupportedMethod || entry.unpVer > lastSupportedVersion) {
    return false;
  }
  if (entry.packSize == 0 && (entry.flags & fileSplitAfter) == 0) return true;

  PackedStream& stream = archive->commentStream;
  stream.resetStream();
  LzDecoder decoder;
  decoder.createDecoder(&stream);
  decoder.setWindow(nullptr);

  if (output == nullptr) {
    // The array takes the declared size before a byte is unpacked. A size the
    // packed bytes at hand cannot produce is a damaged header, like a wrong CRC.
    int64_t packed = entry.packSize;
    if ((entry.flags & fileSplitAfter) == 0) {
      int64_t left = archive->totalLength() - archive->currentPosition();
      if (left < packed) packed = left;
    }
    if (!belowExpansionLimit(entry.unpSize, packed)) {
      setErrorCode(codeCrc);
      return false;
    }
    data->resize(entry.unpSize);
    stream.setMemoryOutput(data->data(), entry.unpSize);
  }

  if ((entry.flags & fileEncrypted) != 0) {
    // Only a password already given for the headers is used: the comment
    // is read before anything is asked.
    const char* password = archive->settings->headerPassword;
    if (password[0] == 0) return false;
    stream.setDecryption(entry.unpVer, password, (entry.flags & fileSalt) != 0 ? entry.salt : nullptr,
                         entry.unpVer >= 36);
  }

  stream.packedLeft = entry.packSize;
  stream.showProgress = false;
  stream.setFiles(archive, output);
  stream.continuesInNextVolume = (entry.flags & fileSplitAfter) != 0;
  stream.headerOverride = &entry;
  decoder.fileSize = entry.unpSize;

  if (entry.method == methodStored) {
    stream.copyStored(entry.unpSize);
  } else {
    decoder.decodeFile(entry.unpVer, false);
  }

  if (static_cast<uint32_t>(~stream.unpackedCrc) != entry.fileCrc) {
    setErrorCode(codeCrc);
    if (data != nullptr) data->clear();
    return false;
  }
  return true;
}

}  // namespace vek
