// The decoded header of a file block or sub-block, and the flags and block
// types of the archive format.
#pragma once

#include <stdint.h>

#include "common/growable_array.h"
#include "extract/file_times.h"
#include "platform/platform.h"

namespace vek {

// Block types.
constexpr uint8_t blockMain = 0x73;
constexpr uint8_t blockFile = 0x74;
constexpr uint8_t blockOldComment = 0x75;
constexpr uint8_t blockOldAuthenticity = 0x76;
constexpr uint8_t blockSignature = 0x79;
constexpr uint8_t blockSub = 0x7A;
constexpr uint8_t blockEnd = 0x7B;

// Flags of every block.
constexpr uint16_t flagDataFollows = 0x8000;  // undecoded types: a 4-byte data size follows

// Main block flags.
constexpr uint16_t mainOldComment = 0x0002;
constexpr uint16_t mainSolid = 0x0008;
constexpr uint16_t mainNewNumbering = 0x0010;
constexpr uint16_t mainHeadersEncrypted = 0x0080;
constexpr uint16_t mainEncryptVersion = 0x0200;
constexpr uint16_t mainVolume = 0x0001;
constexpr uint16_t mainFirstVolume = 0x0100;

// File and sub-block flags.
constexpr uint16_t fileSplitBefore = 0x0001;
constexpr uint16_t fileSplitAfter = 0x0002;
constexpr uint16_t fileEncrypted = 0x0004;
constexpr uint16_t fileOldComment = 0x0008;
constexpr uint16_t fileSolid = 0x0010;
constexpr uint16_t fileDirectoryMask = 0x00E0;
constexpr uint16_t fileLargeSizes = 0x0100;
constexpr uint16_t fileUnicodeName = 0x0200;
constexpr uint16_t fileSalt = 0x0400;
constexpr uint16_t fileOldVersion = 0x0800;
constexpr uint16_t fileExtendedTime = 0x1000;

// End block flags.
constexpr uint16_t endNextVolume = 0x0001;
constexpr uint16_t endDataCrc = 0x0002;
constexpr uint16_t endRebuilt = 0x0004;
constexpr uint16_t endVolumeNumber = 0x0008;

// Methods.
constexpr uint8_t methodStored = 0x30;

// Host systems.
constexpr uint8_t hostMsDos = 0, hostOs2 = 1, hostWin32 = 2, hostUnix = 3, hostMacOs = 4, hostBeOs = 5;

// The 7-byte common header.
struct BaseHeader {
  uint16_t crc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
};

struct MainHeader {
  uint16_t crc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint16_t authPosHigh;
  uint32_t authPosLow;
  uint8_t encryptVersion;
};

struct EndHeader {
  uint16_t crc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint32_t dataCrc;
  uint16_t volumeNumber;
};

struct BlockEntry {
  uint16_t crc;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint32_t packSize;
  uint32_t unpSize;
  uint8_t hostOs;
  uint32_t fileCrc;
  uint32_t dosTime;
  uint8_t unpVer;
  uint8_t method;
  uint16_t nameSize;
  uint32_t attributes;  // sub-blocks: the sub-block flags
  uint32_t highPackSize;
  uint32_t highUnpSize;
  char name[1024];          // OEM code page as read; the driver converts it
  WideChar wideName[1024];  // empty when the block has no Unicode name
  ByteArray data;           // sub-block data carried inside the header
  uint8_t salt[8];
  TimeRecord mtime, ctime, atime, arctime;
  int64_t fullPackSize;
  int64_t fullUnpSize;
};

// Resets every field but the data array, whose contents are dropped.
void clearBlockEntry(BlockEntry* entry);

// Whether packed bytes could unpack to the declared size: a packed byte
// yields at most 2048 bytes (a repeated longest match costs about one bit).
// A size beyond that is a damaged or hostile header, never worth reserving
// disk space or memory for.
bool belowExpansionLimit(int64_t unpacked, int64_t packed);

}  // namespace vek
