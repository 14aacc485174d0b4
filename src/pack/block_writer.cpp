// The block builders of the packer: one function per block kind, each
// laying out the fields in the reader's order and finishing with the CRC
// computed over the same bytes the reader checks.
#include "pack/block_writer.h"

#include "crypt/crc32.h"
#include "pack/wide_name_encoder.h"

namespace vek::pack {

namespace {

// The 7 common header bytes plus authPosHigh (2) and authPosLow (4).
constexpr size_t mainFixedSize = 13;

// Starts a header: CRC and size are patched in by finish().
void startHeader(ByteWriter& out, uint8_t type, uint16_t flags) {
  // The common header is CRC (2), type (1), flags (2) and size (2). The zero CRC and size are
  // placeholders that finish() fills in.
  out.put16(0);
  out.put8(type);
  out.put16(flags);
  out.put16(0);
}

Block finish(ByteWriter& out, size_t crcEnd, Bytes data = {}) {
  Block block;
  // The header is moved out of the writer, so the writer must not be used after finish().
  block.header = std::move(out.bytes());
  block.data = std::move(data);
  block.crcEnd = crcEnd;
  const size_t size = block.header.size();
  // The size covers the whole header, including an old comment past crcEnd. Only its low 16 bits
  // are stored.
  block.header[5] = static_cast<uint8_t>(size & 0xFF);
  block.header[6] = static_cast<uint8_t>((size >> 8) & 0xFF);
  // The CRC must come after the size patch, because the CRC range starts at offset 2 and so
  // includes the size field.
  refreshCrc(block);
  return block;
}

void putExtendedTimes(ByteWriter& out, const ExtendedTimes& times) {
  const ExtendedTime* groups[4] = {&times.mtime, &times.ctime, &times.atime, &times.arctime};
  uint16_t word = 0;
  for (int k = 0; k < 4; k++) {
    const ExtendedTime& t = *groups[k];
    if (!t.stored) continue;
    // Bit 3 marks the time as stored, bit 2 is the extra second, and bits 0-1 are the remainder
    // byte count. mtime takes the top nibble (shift 12) and arctime the lowest. For example, mtime
    // with an extra second and 2 bytes gives 8|4|2 = 0xE, so the word is 0xE000.
    const uint16_t group = static_cast<uint16_t>(8 | (t.addSecond ? 4 : 0) | (t.remainderBytes & 3));
    word = static_cast<uint16_t>(word | (group << (12 - 4 * k)));
  }
  out.put16(word);
  for (int k = 0; k < 4; k++) {
    const ExtendedTime& t = *groups[k];
    if (!t.stored) continue;
    // mtime (k == 0) writes no time of its own, because it uses the block's dosTime field.
    if (k > 0) out.put32(t.dosTime);
    // With count 2 and remainder 0x123400, the shifts are 8 and 16, so 0x34 is written before
    // 0x12. The high bytes go out low to high.
    const uint32_t count = t.remainderBytes & 3;
    // The bytes are the high-order bytes of the 24-bit remainder.
    for (uint32_t j = 0; j < count; j++) out.put8(static_cast<uint8_t>(t.remainder >> (8 * (j + 3 - count))));
  }
}

}  // namespace

// ---- Byte writer and CRC helpers

void ByteWriter::put16(uint16_t value) {
  // Little-endian: the low byte first.
  put8(static_cast<uint8_t>(value & 0xFF));
  put8(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::put32(uint32_t value) {
  put16(static_cast<uint16_t>(value & 0xFFFF));
  put16(static_cast<uint16_t>(value >> 16));
}

void ByteWriter::putBytes(const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void ByteWriter::patch16(size_t offset, uint16_t value) {
  // at() throws when the offset is beyond the written bytes, rather than growing the buffer.
  bytes_.at(offset) = static_cast<uint8_t>(value & 0xFF);
  bytes_.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

uint16_t headerCrcOf(const uint8_t* header, size_t end) {
  // Skips the CRC field at offsets 0-1 and keeps the low half of the CRC-32.
  if (end < 3) return 0;
  return static_cast<uint16_t>(crc32Of(header + 2, end - 2) & 0xFFFF);
}

void refreshCrc(Block& block) {
  // A crcEnd of 0 or past the header is clamped to the header size.
  const size_t end = block.crcEnd < block.header.size() ? block.crcEnd : block.header.size();
  const uint16_t crc = headerCrcOf(block.header.data(), end);
  block.header.at(0) = static_cast<uint8_t>(crc & 0xFF);
  block.header.at(1) = static_cast<uint8_t>(crc >> 8);
}

void corruptCrc(Block& block) {
  // Flipping every bit means the stored value can never equal the correct CRC.
  block.header.at(0) ^= 0xFF;
  block.header.at(1) ^= 0xFF;
}

void patchHeaderSize(Block& block, uint16_t headSize) {
  // The CRC covers this field, so the old CRC stops matching unless refreshCrc is called
  // afterwards.
  block.header.at(5) = static_cast<uint8_t>(headSize & 0xFF);
  block.header.at(6) = static_cast<uint8_t>(headSize >> 8);
}

// ---- Main block

Block mainBlock(const MainBlockFields& fields) {
  uint16_t flags = fields.flags;
  if (fields.encryptVersion) flags |= mainEncryptVersion;
  if (fields.oldComment) flags |= mainOldComment;
  // exactFlags replaces the derived flags too. The optional fields below are still written, so the
  // flags can disagree with the layout.
  if (fields.exactFlags) flags = *fields.exactFlags;
  ByteWriter out;
  startHeader(out, blockMain, flags);
  out.put16(fields.authPosHigh);
  out.put32(fields.authPosLow);
  if (fields.encryptVersion) out.put8(*fields.encryptVersion);
  size_t crcEnd = out.size();
  if (fields.oldComment) {
    // With an old comment, the CRC covers only the first 13 bytes.
    crcEnd = mainFixedSize;
    out.putBytes(*fields.oldComment);
  }
  return finish(out, crcEnd);
}

// ---- Extended times

ExtendedTime extendedTime(uint32_t dosTime, bool oddSecond, uint32_t remainder) {
  ExtendedTime t;
  t.stored = true;
  t.dosTime = dosTime;
  t.addSecond = oddSecond;
  // Only 24 bits fit the remainder field. Higher bits are dropped.
  t.remainder = remainder & 0xFFFFFF;
  // Low-order bytes that are zero need not be written.
  if (t.remainder == 0) {
    t.remainderBytes = 0;
  } else if ((t.remainder & 0xFFFF) == 0) {
    // For example, 0x120000 has zero low 16 bits, so one byte (0x12) keeps it exact. 0x123400
    // needs two bytes.
    t.remainderBytes = 1;
  } else if ((t.remainder & 0xFF) == 0) {
    t.remainderBytes = 2;
  } else {
    t.remainderBytes = 3;
  }
  return t;
}

// ---- File blocks and sub-blocks

Block entryBlock(const EntryFields& fields) {
  const uint64_t packSize = fields.packSize ? *fields.packSize : fields.data.size();
  // A large entry is either forced or has a size that does not fit 32 bits. Either one sets flag
  // 0x0100 below.
  const bool large = fields.largeSizes || packSize > 0xFFFFFFFFu || fields.unpSize > 0xFFFFFFFFu;
  // Wide names apply only to file blocks. Sub-blocks ignore wideName.
  const bool wide = fields.wideName.has_value() && fields.type == blockFile;

  std::string nameField;
  if (wide && fields.wideForm == WideNameForm::utf8) {
    nameField = utf16ToUtf8(*fields.wideName);
  } else {
    nameField = fields.name;
    if (wide) {
      const Bytes encoded = encodeWideName(fields.name, *fields.wideName);
      // The zero byte separates the narrow name from its compact encoding.
      nameField.push_back('\0');
      nameField.append(encoded.begin(), encoded.end());
    }
  }

  uint16_t flags = fields.flags;
  // unknownUnpSize suppresses the high-size flag even for large entries, so their upper halves are
  // lost.
  if (large && !fields.unknownUnpSize) flags |= fileLargeSizes;
  if (wide) flags |= fileUnicodeName;
  if (fields.salt) flags |= fileSalt;
  if (fields.times) flags |= fileExtendedTime;
  if (fields.oldComment) flags |= fileOldComment;
  if (fields.exactFlags) flags = *fields.exactFlags;

  ByteWriter out;
  startHeader(out, fields.type, flags);
  out.put32(static_cast<uint32_t>(packSize));
  // Only the low 32 bits go here. The high halves follow if flag 0x0100 is set.
  out.put32(fields.unknownUnpSize ? 0xFFFFFFFFu : static_cast<uint32_t>(fields.unpSize));
  out.put8(fields.hostOs);
  out.put32(fields.fileCrc);
  out.put32(fields.dosTime);
  out.put8(fields.unpVer);
  out.put8(fields.method);
  // Counts the whole name field, including the zero byte and encoding in the encoded wide form.
  out.put16(fields.nameSizeOverride ? *fields.nameSizeOverride : static_cast<uint16_t>(nameField.size()));
  out.put32(fields.attributes);
  // This tests the final flags, so exactFlags decides whether the high fields appear.
  if ((flags & fileLargeSizes) != 0) {
    out.put32(static_cast<uint32_t>(packSize >> 32));
    out.put32(static_cast<uint32_t>(fields.unpSize >> 32));
  }
  out.putText(nameField);
  out.putBytes(fields.subData);
  if (fields.salt) out.putBytes(fields.salt->data(), fields.salt->size());
  if (fields.times) putExtendedTimes(out, *fields.times);
  const size_t crcEnd = out.size();
  if (fields.oldComment) out.putBytes(*fields.oldComment);
  // Without an old comment the CRC spans the whole header. With one, it stops before the comment.
  return finish(out, fields.oldComment ? crcEnd : out.size(), fields.data);
}

EntryFields storedFileFields(const std::string& name, const Bytes& content, uint32_t dosTime) {
  EntryFields fields;
  fields.name = name;
  fields.data = content;
  fields.unpSize = content.size();
  // The content is stored as is, so the packed size (data.size()) equals unpSize.
  fields.fileCrc = crc32Of(content.data(), content.size());
  fields.dosTime = dosTime;
  fields.method = methodStored;
  return fields;
}

EntryFields directoryFields(const std::string& name, uint32_t dosTime) {
  EntryFields fields;
  fields.name = name;
  fields.flags = fileDirectoryMask;
  // Attribute 0x10 marks a directory. The entry has no data, so both sizes stay zero.
  fields.attributes = 0x10;
  fields.dosTime = dosTime;
  fields.fileCrc = 0;
  return fields;
}

EntryFields storedSubBlockFields(const std::string& name, const Bytes& content, uint32_t subFlags) {
  // Sub-blocks carry a zero MS-DOS time.
  EntryFields fields = storedFileFields(name, content, 0);
  fields.type = blockSub;
  fields.attributes = subFlags;
  return fields;
}

EntryFields securitySubBlockFields(const Bytes& descriptor) { return storedSubBlockFields("ACL", descriptor); }

EntryFields streamSubBlockFields(const std::u16string& streamName, const Bytes& content) {
  EntryFields fields = storedSubBlockFields("STM", content);
  for (char16_t unit : streamName) {
    // UTF-16 little-endian, low byte first, with no terminator.
    fields.subData.push_back(static_cast<uint8_t>(unit));
    fields.subData.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return fields;
}

// ---- End block

Block endBlock(const EndBlockFields& fields) {
  uint16_t flags = fields.flags;
  if (fields.nextVolume) flags |= endNextVolume;
  if (fields.rebuilt) flags |= endRebuilt;
  if (fields.dataCrc) flags |= endDataCrc;
  if (fields.volumeNumber) flags |= endVolumeNumber;
  // This replaces all derived flags. Present fields are still written, as in the other builders.
  if (fields.exactFlags) flags = *fields.exactFlags;
  ByteWriter out;
  startHeader(out, blockEnd, flags);
  // dataCrc comes before volumeNumber, and extra follows both.
  if (fields.dataCrc) out.put32(*fields.dataCrc);
  if (fields.volumeNumber) out.put16(*fields.volumeNumber);
  out.putBytes(fields.extra);
  return finish(out, out.size());
}

// ---- Other types

Block rawBlock(const RawBlockFields& fields) {
  // A size field is written when data is present or a size override is given, even if the override
  // has no data.
  const bool sized = fields.data.has_value() || fields.dataSizeOverride.has_value();
  ByteWriter out;
  startHeader(out, fields.type, static_cast<uint16_t>(fields.flags | (sized ? flagDataFollows : 0)));
  if (sized) {
    // The override can give a size that disagrees with the bytes that actually follow.
    out.put32(fields.dataSizeOverride ? *fields.dataSizeOverride
                                    : static_cast<uint32_t>(fields.data ? fields.data->size() : 0));
  }
  out.putBytes(fields.body);
  // The CRC covers the whole header, and the data is kept separate for writing after it.
  return finish(out, out.size(), fields.data ? *fields.data : Bytes{});
}

}  // namespace vek::pack
