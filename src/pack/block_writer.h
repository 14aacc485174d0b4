// Building the blocks of a Vek archive byte for byte: the main block, file
// blocks and sub-blocks with every flag and field, end blocks and blocks of
// types the reader does not decode. Each builder returns a Block (its header
// with a correct CRC, and the bytes that follow the header); tests may patch
// a block and refresh or corrupt its CRC before it is written. The archive
// writer (archive_writer.h) places blocks in a file and encrypts headers.
//
// Flags: the builders add the flags that describe which fields are present
// (0x0100 high sizes, 0x0200 Unicode name, 0x0400 salt, 0x1000 extended
// times, 0x0008 old file comment, 0x0200 main encryption version, 0x0002 main
// old comment, 0x8000 data size, end-block field flags) to the flags the fields
// structs give; exactFlags writes a flags field as given, for faults.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/block_entry.h"

namespace vek::pack {

// "Vek!" 1A 07 00: the first bytes of every archive. The engine keeps no
// copy of it (see matchesSignature in archive/archive_reader.h).
constexpr uint8_t archiveSignature[7] = {0x56, 0x65, 0x6B, 0x21, 0x1A, 0x07, 0x00};

using Bytes = std::vector<uint8_t>;
using Salt = std::array<uint8_t, 8>;

// A little-endian byte writer with patching.
class ByteWriter {
 public:
  void put8(uint8_t value) { bytes_.push_back(value); }
  void put16(uint16_t value);
  void put32(uint32_t value);
  void putBytes(const void* data, size_t count);
  void putBytes(const Bytes& data) { putBytes(data.data(), data.size()); }
  void putText(const std::string& text) { putBytes(text.data(), text.size()); }
  void patch16(size_t offset, uint16_t value);
  size_t size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct Block {
  Bytes header;      // the whole header, CRC at offset 0 and size at offset 5
  Bytes data;        // what follows the header: packed data, or the data of an undecoded type
  size_t crcEnd = 0; // the header CRC covers header[2, crcEnd)
};

// The low 16 bits of the CRC-32 of header[2, end); 0 when end is below 3.
uint16_t headerCrcOf(const uint8_t* header, size_t end);
// Recomputes the stored CRC after a patch.
void refreshCrc(Block& block);
// Makes the stored CRC wrong (every bit flipped).
void corruptCrc(Block& block);
// Patches the header size field (offset 5) without touching the CRC.
void patchHeaderSize(Block& block, uint16_t headSize);

// ---- Main block (type 0x73): 13 bytes, 14 with the encryption version.
struct MainBlockFields {
  uint16_t flags = 0;  // mainVolume, mainSolid, mainNewNumbering, mainHeadersEncrypted, mainFirstVolume ...
  std::optional<uint16_t> exactFlags;
  uint16_t authPosHigh = 0;
  uint32_t authPosLow = 0;
  std::optional<uint8_t> encryptVersion;  // present: flag 0x0200 and a 14-byte header
  // An old comment embedded in the main block (flag 0x0002): these bytes end
  // the header. The reader decodes only the first 13 bytes of such a block,
  // and its CRC, like the reader's, covers only those.
  std::optional<Bytes> oldComment;
};
Block mainBlock(const MainBlockFields& fields);

// ---- Extended times (file flag 0x1000)
// One 4-bit group of the extended-time word and the bytes it announces.
struct ExtendedTime {
  bool stored = false;        // bit 3: the time is present
  uint32_t dosTime = 0;       // its own MS-DOS time; mtime uses the block's time field instead
  bool addSecond = false;     // bit 2: one second more than the MS-DOS time says
  uint8_t remainderBytes = 0; // bits 0-1: high-order bytes of the 24-bit remainder that follow (0-3)
  uint32_t remainder = 0;     // below the second in 100 ns units; bytes not written are lost
};
struct ExtendedTimes {
  ExtendedTime mtime, ctime, atime, arctime;
};
// The group for a time given as MS-DOS time (seconds rounded down to even), the
// odd second and the 100 ns remainder, with as few remainder bytes as keep it exact.
ExtendedTime extendedTime(uint32_t dosTime, bool oddSecond, uint32_t remainder);

// ---- File blocks (0x74) and sub-blocks (0x7A)
enum class WideNameForm {
  encoded,  // narrow name, a zero byte, the compact encoding (wide_name_encoder.h)
  utf8,     // the name field is UTF-8 and has no zero byte; the narrow name is not stored
};

struct EntryFields {
  uint8_t type = blockFile;  // blockFile or blockSub
  // fileSplitBefore, fileSplitAfter, fileEncrypted, fileSolid, fileDirectoryMask,
  // fileOldVersion; the field flags are added from the fields below.
  uint16_t flags = 0;
  std::optional<uint16_t> exactFlags;
  std::optional<uint64_t> packSize;  // default: data.size()
  uint64_t unpSize = 0;
  bool largeSizes = false;     // write the high size fields even when both sizes fit 32 bits
  bool unknownUnpSize = false; // unpacked size field 0xFFFFFFFF and no high fields: size not stated
  uint8_t hostOs = hostWin32;
  uint32_t fileCrc = 0;
  uint32_t dosTime = 0;
  uint8_t unpVer = 29;
  uint8_t method = methodStored;
  std::string name;            // narrow name as stored (OEM code page); sub-blocks: "CMT", "ACL", "STM" ...
  std::optional<std::u16string> wideName;
  WideNameForm wideForm = WideNameForm::encoded;
  std::optional<uint16_t> nameSizeOverride;  // a name size field that disagrees with the name
  uint32_t attributes = 0x20;  // sub-blocks: the sub-block flags (bit 0 of "CMT": UTF-16 text)
  Bytes subData;               // sub-blocks: data inside the header, right after the name
  std::optional<Salt> salt;
  std::optional<ExtendedTimes> times;
  // An old file comment (flag 0x0008) ends the header; the CRC covers the
  // header up to it.
  std::optional<Bytes> oldComment;
  Bytes data;                  // packed data after the header
};
Block entryBlock(const EntryFields& fields);

// A stored file (method 0x30) with its CRC, sizes and data.
EntryFields storedFileFields(const std::string& name, const Bytes& content, uint32_t dosTime = 0x5A8E3C21);
// A directory entry (the three directory bits, attribute 0x10, no data).
EntryFields directoryFields(const std::string& name, uint32_t dosTime = 0x5A8E3C21);
// A sub-block whose data follows the header stored (method 0x30), as the comment uses.
EntryFields storedSubBlockFields(const std::string& name, const Bytes& content, uint32_t subFlags = 0);
// The "ACL" sub-block: a file's security descriptor (self-relative, as the
// system hands it out) as stored data.
EntryFields securitySubBlockFields(const Bytes& descriptor);
// The "STM" sub-block: one alternate data stream of a file. The stream name
// (":name", as the system lists it) goes into the header as UTF-16
// little-endian sub-block data; the content follows stored.
EntryFields streamSubBlockFields(const std::u16string& streamName, const Bytes& content);

// ---- End block (type 0x7B)
struct EndBlockFields {
  bool nextVolume = false;  // flag 0x0001
  bool rebuilt = false;     // flag 0x0004
  std::optional<uint32_t> dataCrc;       // flag 0x0002
  std::optional<uint16_t> volumeNumber;  // flag 0x0008
  uint16_t flags = 0;                    // any further flags
  std::optional<uint16_t> exactFlags;
  Bytes extra;                           // bytes appended to the header
};
Block endBlock(const EndBlockFields& fields);

// ---- Any other type (0x75, 0x76, 0x79, unknown types)
struct RawBlockFields {
  uint8_t type = 0x7C;
  uint16_t flags = 0;
  Bytes body;  // header bytes after the 7 common ones (after the data size when one is written)
  // Data after the header: adds flag 0x8000 and its 4-byte size, unless
  // dataSizeOverride gives another size to write.
  std::optional<Bytes> data;
  std::optional<uint32_t> dataSizeOverride;
};
Block rawBlock(const RawBlockFields& fields);

}  // namespace vek::pack
