// Splitting an archive into volumes, block by block, with the parts of a
// file's packed data spread over as many volumes as they need.
#include "pack/volume_splitter.h"

#include <string.h>

#include <algorithm>

#include "crypt/crc32.h"

namespace vek::pack {

namespace {

// Field offsets of a file header (type 0x74) behind the 7 common bytes.
constexpr size_t flagsOffset = 3;
constexpr size_t packSizeOffset = 7;
constexpr size_t fileCrcOffset = 16;
constexpr size_t highPackSizeOffset = 32;
// copy moves at most 1 MiB per call to the source or the sink, however large a block's data is.
constexpr size_t copyPieceSize = 1 << 20;
constexpr size_t saltSize = 8;

// The bytes a header takes in the archive: sealed, its salt and whole AES blocks.
uint64_t writtenSize(const VolumeOptions& options, const Block& block) {
  const uint64_t size = block.header.size();
  // A sealed header costs the 8-byte salt plus its size rounded up to whole 16-byte blocks, so 45
  // bytes become 8 + 48 = 56.
  return options.seal ? saltSize + (size + 15) / 16 * 16 : size;
}

// nextVolume is set on every volume but the last, and the number is the zero-based volume index
// cut to 16 bits.
Block volumeEnd(bool last, size_t volumeIndex) {
  EndBlockFields end;
  end.nextVolume = !last;
  end.volumeNumber = static_cast<uint16_t>(volumeIndex);
  return endBlock(end);
}

// Little-endian stores, in the byte order that flagsOf reads back.
void put16At(Bytes& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put32At(Bytes& bytes, size_t offset, uint32_t value) {
  for (size_t k = 0; k < 4; k++) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

uint16_t flagsOf(const Block& block) {
  return static_cast<uint16_t>(block.header[flagsOffset] | (block.header[flagsOffset + 1] << 8));
}

// Only blockFile blocks (type at header byte 2) with a header longer than 32 bytes and some data
// are split across volumes; every other block goes through placeWhole.
bool isFileWithData(const SplitBlock& entry) {
  return entry.block.header.size() > highPackSizeOffset && entry.block.header[2] == blockFile && entry.dataSize > 0;
}

// The header of one part: its flags, packed size and CRC, with the header CRC made anew.
Block partHeader(const Block& whole, bool continuesEarlier, bool goesOn, uint64_t partSize, uint32_t partCrc) {
  Block part = whole;
  part.data.clear();
  uint16_t flags = flagsOf(whole);
  // Both split flags are cleared first so that flags carried by the whole header never reach a
  // part they do not describe.
  flags = static_cast<uint16_t>(flags & ~(fileSplitBefore | fileSplitAfter));
  if (continuesEarlier) flags |= fileSplitBefore;
  if (goesOn) flags |= fileSplitAfter;
  put16At(part.header, flagsOffset, flags);
  // The low 32 bits of the part's size always go in; the high half goes in only when the
  // large-size flag is set and the header has room for it.
  put32At(part.header, packSizeOffset, static_cast<uint32_t>(partSize));
  if ((flags & fileLargeSizes) != 0 && part.header.size() >= highPackSizeOffset + 4) {
    put32At(part.header, highPackSizeOffset, static_cast<uint32_t>(partSize >> 32));
  }
  // Only a part that goes on gets its own CRC; the last part keeps the file CRC already in the
  // whole header. The header CRC is made last, after every field has changed.
  if (goesOn) put32At(part.header, fileCrcOffset, partCrc);
  refreshCrc(part);
  return part;
}

// Handles one volume at a time, keeping blocks in their given order. used_ reserves the end block
// from the start, so when room() reaches 0 the end block still fits.
class Splitter {
 public:
  Splitter(const VolumeOptions& options, const SplitSource& source, const VolumeSink& sink)
      : options_(options), source_(source), sink_(sink), buffer_(copyPieceSize) {}

  bool run(const std::vector<SplitBlock>& blocks, std::string* error);
  size_t volumesBegun() const { return volume_; }

 private:
  Bytes written(const Bytes& header) const { return options_.seal ? options_.seal(header) : header; }
  uint64_t sizeOf(const Block& block) const { return writtenSize(options_, block); }
  uint64_t endSize() const { return sizeOf(volumeEnd(false, 0)); }
  // Writes go to volume_ - 1, so beginVolume must run first. Empty byte strings skip the sink and
  // count as written.
  bool put(const Bytes& bytes) { return bytes.empty() || sink_(volume_ - 1, bytes.data(), bytes.size()); }
  bool beginVolume();
  bool endVolume(bool last);
  // Copies count bytes of the source at offset into the current volume,
  // or only feeds them to *crc when crc is given.
  bool copy(uint64_t offset, uint64_t count, uint32_t* crc);
  bool placeWhole(const SplitBlock& entry, std::string* error);
  bool placeInParts(const SplitBlock& entry, std::string* error);
  // Gives 0, not a wrapped value, when used_ is beyond volumeSize.
  uint64_t room() const { return options_.volumeSize > used_ ? options_.volumeSize - used_ : 0; }

  const VolumeOptions& options_;
  const SplitSource& source_;
  const VolumeSink& sink_;
  Bytes buffer_;
  size_t volume_ = 0;     // volumes begun
  uint64_t used_ = 0;     // bytes of the current volume, its end block counted in advance
  uint64_t emptyUsed_ = 0;  // used_ of a volume that holds no block yet
};

bool Splitter::beginVolume() {
  // volume_ is raised before any write, so put and the sink already address the new volume.
  volume_++;
  MainBlockFields main = options_.main;
  main.flags |= mainVolume;
  if (volume_ == 1) main.flags |= mainFirstVolume;
  if (!options_.oldNumbering) main.flags |= mainNewNumbering;
  const Block mainHeader = mainBlock(main);
  // The prefix goes only in front of the first volume and is left out of used_. The main header is
  // written unsealed, at its plain size.
  if (volume_ == 1 && !put(options_.firstPrefix)) return false;
  if (!sink_(volume_ - 1, archiveSignature, sizeof archiveSignature) || !put(mainHeader.header)) return false;
  // This is a fresh volume's use: signature, main header and the end block reserved ahead.
  // emptyUsed_ keeps this value so the placers can tell a volume that holds no block yet.
  used_ = sizeof archiveSignature + mainHeader.header.size() + endSize();
  emptyUsed_ = used_;
  return true;
}

bool Splitter::endVolume(bool last) {
  return put(written(volumeEnd(last, volume_ - 1).header));
}

bool Splitter::copy(uint64_t offset, uint64_t count, uint32_t* crc) {
  while (count > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, buffer_.size()));
    if (!source_(offset, buffer_.data(), piece)) return false;
    // With crc given, the bytes are only checksummed and not written. placeInParts reads a part
    // twice this way because its CRC must go in the header written before it.
    if (crc != nullptr) {
      *crc = crc32Update(*crc, buffer_.data(), piece);
    } else if (!sink_(volume_ - 1, buffer_.data(), piece)) {
      return false;
    }
    offset += piece;
    count -= piece;
  }
  return true;
}

bool Splitter::placeWhole(const SplitBlock& entry, std::string* error) {
  const uint64_t need = sizeOf(entry.block) + entry.dataSize;
  // A block that does not fit starts a new volume only when the current one already holds a block.
  // An oversized block therefore reaches the error below and does not open empty volumes without
  // end.
  if (need > room() && used_ > emptyUsed_) {
    if (!endVolume(false) || !beginVolume()) return false;
  }
  if (need > room()) {
    *error = "a block of " + std::to_string(need) + " bytes does not fit in a volume";
    return false;
  }
  used_ += need;
  return put(written(entry.block.header)) && copy(entry.sourceOffset, entry.dataSize, nullptr);
}

bool Splitter::placeInParts(const SplitBlock& entry, std::string* error) {
  const uint64_t headerSize = sizeOf(entry.block);
  uint64_t done = 0;
  while (done < entry.dataSize) {
    // A part needs its header and at least one byte of data. An empty volume without that room
    // means no volume can take this file.
    if (room() <= headerSize) {
      if (used_ == emptyUsed_) {
        *error = "a file header of " + std::to_string(headerSize) + " bytes and its data do not fit in a volume";
        return false;
      }
      if (!endVolume(false) || !beginVolume()) return false;
      continue;
    }
    // Example: volumeSize 1000, used_ 300, headerSize 60, 1000 bytes of data. The first part takes
    // 640 and goes on. In the next volume, with a baseline of 100, room is 900 and the last 360
    // bytes fit.
    const uint64_t part = std::min(entry.dataSize - done, room() - headerSize);
    const bool goesOn = done + part < entry.dataSize;
    // CRC-32 starts at all ones and the result is inverted. For the last part, partHeader ignores
    // the value.
    uint32_t crc = 0xFFFFFFFFu;
    if (goesOn && !copy(entry.sourceOffset + done, part, &crc)) return false;
    const Block header = partHeader(entry.block, done > 0, goesOn, part, ~crc);
    if (!put(written(header.header)) || !copy(entry.sourceOffset + done, part, nullptr)) return false;
    used_ += headerSize + part;
    done += part;
    // A part that goes on has filled its volume exactly, so the next volume begins at once.
    if (goesOn && (!endVolume(false) || !beginVolume())) return false;
  }
  return true;
}

bool Splitter::run(const std::vector<SplitBlock>& blocks, std::string* error) {
  crc32BuildTable();
  if (!beginVolume()) return false;
  for (const SplitBlock& entry : blocks) {
    const bool placed = isFileWithData(entry) ? placeInParts(entry, error) : placeWhole(entry, error);
    if (!placed) {
      // A placer that fails through the source or the sink sets no reason, so a general one is
      // given here.
      if (error->empty()) *error = "the volumes cannot be written";
      return false;
    }
  }
  if (!endVolume(true)) {
    *error = "the volumes cannot be written";
    return false;
  }
  return true;
}

}  // namespace

// This adds the signature, the main block, the reserved end block, the header and one data byte.
// That is the space placeInParts needs in an empty volume.
uint64_t smallestVolumeFor(const VolumeOptions& options, const Block& header) {
  return sizeof archiveSignature + mainBlock(options.main).header.size() + writtenSize(options, volumeEnd(false, 0)) +
         writtenSize(options, header) + 1;
}

bool splitIntoVolumes(const std::vector<SplitBlock>& blocks, const VolumeOptions& options,
                      const SplitSource& source, const VolumeSink& sink, size_t* volumes, std::string* error) {
  Splitter splitter(options, source, sink);
  // error is cleared first because the empty() checks decide whether a reason has already been
  // given.
  error->clear();
  const bool done = splitter.run(blocks, error);
  if (!done && error->empty()) *error = "the volumes cannot be written";
  *volumes = splitter.volumesBegun();
  return done;
}

bool splitInMemory(const std::vector<Block>& blocks, const VolumeOptions& options, std::vector<Bytes>* volumes,
                   std::string* error) {
  // All block data is joined into one buffer, each entry keeping its offset and size, so the same
  // splitter serves data held in memory.
  Bytes data;
  std::vector<SplitBlock> entries;
  for (const Block& block : blocks) {
    SplitBlock entry;
    entry.block = block;
    entry.block.data.clear();
    entry.sourceOffset = data.size();
    entry.dataSize = block.data.size();
    data.insert(data.end(), block.data.begin(), block.data.end());
    entries.push_back(std::move(entry));
  }
  volumes->clear();
  const SplitSource source = [&data](uint64_t offset, uint8_t* buffer, size_t count) {
    // A read past the buffer's end returns false, which stops the split.
    if (offset + count > data.size()) return false;
    memcpy(buffer, data.data() + offset, count);
    return true;
  };
  const VolumeSink sink = [volumes](size_t volume, const uint8_t* bytes, size_t count) {
    // A volume's byte string is created on the first write to its index.
    if (volumes->size() <= volume) volumes->resize(volume + 1);
    (*volumes)[volume].insert((*volumes)[volume].end(), bytes, bytes + count);
    return true;
  };
  size_t begun = 0;
  return splitIntoVolumes(entries, options, source, sink, &begun, error);
}

}  // namespace vek::pack
