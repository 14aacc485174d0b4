// ArchiveReader: the archive file and its block chain.
//
// It is a DiskFile for the archive (opened for reading) that finds the
// signature behind a program image, checks the main block, and then reads
// one block header after another, decrypting them when the archive encrypts
// its headers. Every block position is an offset in the file that holds the
// signature, counted from the file's start.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "archive/block_entry.h"
#include "crypt/aes128.h"
#include "extract/disk_file.h"
#include "extract/extract_settings.h"
#include "unpack/packed_stream.h"

namespace vek {

// The signature is "Vek!" 1A 07 00. The module's own image is searched for
// it, so the engine never holds its bytes together: it compares through
// matchesSignature. (The packer's copy is vek::pack::archiveSignature.)
constexpr size_t archiveSignatureSize = 7;
// The signature is searched at offset 0 and from 7 up to this offset.
constexpr int64_t lastSignatureOffset = 524272;

// Whether bytes begins with the first count bytes of the signature (count at most 7).
bool matchesSignature(const uint8_t* bytes, size_t count);

class ArchiveReader : public DiskFile {
 public:
  explicit ArchiveReader(ExtractSettings* settings = nullptr);
  ~ArchiveReader() override;

  // Finds the signature, reads and checks the main block and looks ahead for a comment.
  bool checkArchive(bool allowBadMainCrc);
  // openOrReport + checkArchive(false); reports "unknown format or damaged" and closes on failure.
  bool openAndCheck(const char* name, const WideChar* wideName);
  // checkArchive; on failure reports and stops the run with code 2.
  void checkOrStop(bool allowBadMainCrc);

  // Reads the block header at the current position: the header bytes read, or 0
  // at the end of the archive or on an error that ends the reading.
  int32_t readBlockHeader();
  void seekToNextBlock();
  int32_t findBlock(uint8_t type);
  int32_t findSubBlock(const char* name);
  bool isDirectoryEntry() const;
  bool isVolumeLabel() const;
  // Host 3 and later get neutral attributes (folder or archive), except
  // that where files have Unix modes a Unix host's permission bits are kept
  // (platform::attributeUnixModeFlag), limited by platform::unixModeMask.
  void normalizeAttributes();

  ExtractSettings* settings;
  ExtractSettings defaultSettings;
  uint32_t sfxOffset = 0;
  uint32_t blockType = 0;
  BaseHeader baseHeader{};
  MainHeader mainHeader{};
  BlockEntry fileHeader;
  BlockEntry subHeader;
  EndHeader endHeader{};
  int64_t currentBlockPos = 0;
  int64_t nextBlockPos = 0;
  uint16_t headerCrc = 0;
  bool brokenHeader = false;
  bool hasComment = false;
  bool isSolid = false;
  bool headersEncrypted = false;
  AesContext headerCipher{};
  uint8_t headerSalt[8] = {};
  PackedStream commentStream;

 private:
  bool isRebuiltVolumeEnd();
  int32_t endInsideHeader();

  // platform::unixModeMask, read at the first entry of each archive checked.
  uint32_t modeMask_ = 0;
  bool modeMaskRead_ = false;
};

}  // namespace vek
