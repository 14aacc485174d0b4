// PackedStream: the path of all file data between the archive and its
// destination.
//
// The input side reads the current file's packed bytes from the archive,
// crosses into the next volume when the file continues there, decrypts in
// place and keeps a count and a CRC of the packed bytes. The output side takes
// decoded bytes (from the decoder or the stored copy), writes them to the
// output file or a memory block, and keeps a count and a CRC of them. After
// every read and write it reports progress and lets the user interface run.
#pragma once

#include <stdint.h>

#include "crypt/aes128.h"

namespace vek {

class ArchiveReader;
class DiskFile;
struct BlockEntry;

class PackedStream {
 public:
  PackedStream();

  // Builds the AES tables on first use, then resets.
  void initStream();
  // Clears the flags (showProgress becomes true), the counts and packedLeft,
  // sets both CRC registers to 0xFFFFFFFF, forgets the files and the memory
  // block and turns decryption off. commandLetter and progressTotal stay.
  void resetStream();
  // A null argument leaves that side unchanged.
  void setFiles(ArchiveReader* source, DiskFile* output);
  void setMemoryOutput(uint8_t* block, uint32_t size);
  // method: the unpack version of an encrypted file, 0 when not encrypted.
  // salt may be null. keepInput: the derivation mode of version 36 and later.
  void setDecryption(uint32_t method, const char* password, const uint8_t* salt, bool keepInput);

  // Packed bytes placed in buffer (0 at the end of the file's data), or -1
  // when the archive is not open, a read failed or the next volume is
  // missing. Crosses into the next volume when the file continues there.
  // Decryption works on whole 16-byte blocks: the buffer must hold count
  // rounded up to a multiple of 16, and callers ask for multiples of 16 so
  // that every call decrypts whole blocks of the file.
  int32_t readPacked(uint8_t* buffer, int32_t count);
  // Counts the bytes and feeds the CRC (unless skipUnpackedCrc), then writes
  // them to the memory block or the output file (unless discardOutput). A
  // block larger than the memory left is dropped whole.
  void writeUnpacked(const uint8_t* data, uint32_t count);
  // Copies a stored file to the output side, writing at most limit bytes
  // (negative: no limit). Packed data beyond the limit is still read.
  void copyStored(int64_t limit);

  ArchiveReader* sourceArchive;
  DiskFile* outputFile;
  const BlockEntry* headerOverride;
  int64_t packedLeft;
  uint64_t packedRead;
  uint64_t unpackedWritten;
  uint32_t packedCrc;
  uint32_t unpackedCrc;
  bool continuesInNextVolume;
  bool nextVolumeMissing;
  char commandLetter;
  bool showProgress;
  bool discardOutput;
  bool skipUnpackedCrc;
  bool memoryOutput;
  uint8_t* memoryNext;
  uint32_t memoryLeft;
  uint64_t progressTotal;
  uint32_t decryptMethod;
  AesContext cipher;

 private:
  void reportProgress();
};

}  // namespace vek
