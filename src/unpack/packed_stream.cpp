// The packed data stream: reads a file's packed bytes from the archive (and
// its following volumes), decrypts them, and passes decoded bytes on to the
// output file or a memory block, with counts, CRCs and progress on the way.
#include "unpack/packed_stream.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "startup/error_state.h"
#include "startup/ui_prompts.h"

namespace vek {

namespace {

constexpr int32_t storedCopyBufferSize = 65536;

}  // namespace

PackedStream::PackedStream() : commandLetter(0), progressTotal(0) {
  memset(&cipher, 0, sizeof cipher);
  resetStream();
}

void PackedStream::initStream() {
  aesInitTables();
  resetStream();
}

void PackedStream::resetStream() {
  sourceArchive = nullptr;
  outputFile = nullptr;
  headerOverride = nullptr;
  packedLeft = 0;
  packedRead = 0;
  unpackedWritten = 0;
  packedCrc = 0xFFFFFFFFu;
  unpackedCrc = 0xFFFFFFFFu;
  continuesInNextVolume = false;
  nextVolumeMissing = false;
  showProgress = true;
  discardOutput = false;
  skipUnpackedCrc = false;
  memoryOutput = false;
  memoryNext = nullptr;
  memoryLeft = 0;
  decryptMethod = 0;
}

void PackedStream::setFiles(ArchiveReader* source, DiskFile* output) {
  if (source != nullptr) sourceArchive = source;
  if (output != nullptr) outputFile = output;
}

void PackedStream::setMemoryOutput(uint8_t* block, uint32_t size) {
  memoryOutput = true;
  memoryNext = block;
  memoryLeft = size;
}

void PackedStream::setDecryption(uint32_t method, const char* password, const uint8_t* salt,
                                 bool keepInput) {
  bool hasPassword = password != nullptr && password[0] != 0;
  decryptMethod = hasPassword ? method : 0;
  // Methods below 29 have no key of this kind: their data stays undecipherable
  // and fails the CRC check.
  if (hasPassword && method >= 29) deriveKey(&cipher, password, salt, keepInput, false);
}

int32_t PackedStream::readPacked(uint8_t* buffer, int32_t count) {
  int32_t total = 0;
  int32_t lastRead = 0;
  uint8_t* destination = buffer;
  while (count > 0) {
    int64_t wanted = count;
    if (packedLeft < wanted) wanted = packedLeft < 0 ? 0 : packedLeft;
    if (sourceArchive == nullptr || !sourceArchive->isOpen()) return -1;

    lastRead = wanted > 0 ? sourceArchive->readBlock(destination, static_cast<uint32_t>(wanted)) : 0;
    if (lastRead < 0) break;

    const BlockEntry& header = headerOverride != nullptr ? *headerOverride : sourceArchive->fileHeader;
    // A part that continues in the next volume carries the CRC of its packed bytes.
    if ((header.flags & fileSplitAfter) != 0) packedCrc = crc32Update(packedCrc, destination, lastRead);

    packedRead += static_cast<uint64_t>(lastRead);
    total += lastRead;
    count -= lastRead;
    packedLeft -= lastRead;
    destination += lastRead;

    if (packedLeft == 0 && continuesInNextVolume) {
      if (!switchToNextVolume(sourceArchive, this, commandLetter)) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    // One read per volume part: a short read is not retried.
    break;
  }

  if (sourceArchive != nullptr && showProgress) reportProgress();
  if (lastRead >= 0 && decryptMethod != 0) {
    int32_t wholeBlocks = (total + aesBlockSize - 1) / aesBlockSize * aesBlockSize;
    aesDecryptCbc(&cipher, buffer, wholeBlocks);
  }
  pumpMessages();
  return lastRead < 0 ? -1 : total;
}

void PackedStream::writeUnpacked(const uint8_t* data, uint32_t count) {
  if (memoryOutput) {
    // A block that does not fit is dropped whole; the counts still grow, so
    // the caller sees a size or CRC mismatch instead of an overflow.
    if (count <= memoryLeft) {
      if (count > 0) memcpy(memoryNext, data, count);
      memoryNext += count;
      memoryLeft -= count;
    }
  } else if (!discardOutput && outputFile != nullptr) {
    outputFile->writeBlock(data, count);
  }
  unpackedWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = crc32Update(unpackedCrc, data, count);
  pumpMessages();
}

void PackedStream::copyStored(int64_t limit) {
  uint8_t* buffer = static_cast<uint8_t*>(platform::allocate(storedCopyBufferSize));
  if (buffer == nullptr) reportOutOfMemory();
  for (;;) {
    int32_t got = readPacked(buffer, storedCopyBufferSize);
    if (got <= 0) break;
    if (limit >= 0 && got >= limit) got = static_cast<int32_t>(limit);
    writeUnpacked(buffer, static_cast<uint32_t>(got));
    if (limit >= 0) limit -= got;
  }
  platform::release(buffer);
}

void PackedStream::reportProgress() {
  setProgress(progressTotal, static_cast<uint64_t>(sourceArchive->currentBlockPos) + packedRead);
}

}  // namespace vek
