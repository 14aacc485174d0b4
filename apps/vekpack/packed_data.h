// The packed data path of `vekpack a`: a file's bytes go through the LZ
// encoder or the PPMd encoder (and AES when a password is set) straight
// into the archive, read and written in pieces, so no file is ever held in
// memory whole.
//
// Separate archives: each file is packed on its own and kept packed only
// when that made it smaller; otherwise nothing is left written and the
// caller stores the file. Solid archives: one stream runs through all
// packed files, each continuing the window, tables and match history of
// the one before; nothing is stored then, since a stored file would leave
// the decoder's window behind the encoder's.
//
// A solid stream keeps the coder of its first file: PPMd files continue
// the model with a block header of their own, LZ files the window and
// tables. With --method auto, a file (or a solid stream's first file) goes
// to PPMd when it looks like text and a sample of it packs smaller so.
//
// The new-tables bit at the end of a solid LZ file is chosen from the first
// bytes of the next file, which are read (and their tokens parsed) before
// the current file's last bytes are written. The caller names that next
// file, and must pack it with the very next call.
#pragma once

#include <stdint.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_file.h"
#include "compression_options.h"
#include "pack/archive_writer.h"
#include "pack/lz_encoder.h"
#include "pack/data_filters.h"
#include "pack/ppm_encoder.h"
#include "source_tree.h"

namespace vek::vekpack {

struct PackedData {
  bool opened = false;
  bool readFailed = false;
  bool grew = false;       // the file held more than the scan found; only that much was packed
  bool packed = false;     // false: nothing was written, store the file instead
  bool solid = false;      // continues the stream of the file packed before it
  bool ppmd = false;       // packed as PPMd blocks
  bool filtered = false;   // its packed data carries filter commands
  uint64_t bytes = 0;      // unpacked bytes read
  uint32_t crc = 0;        // CRC-32 of those bytes
  uint64_t written = 0;    // bytes written to the archive (after encryption)
};

class DataPacker {
 public:
  // runner: where long streams' segments are parsed (null: on this thread).
  explicit DataPacker(const CompressionSettings& settings, pack::ParseRunner* runner = nullptr);
  ~DataPacker();

  // The method byte of packed files: 0x30 + level.
  uint8_t method() const { return static_cast<uint8_t>(0x30 + settings_.level); }

  // Packing plain into memory what goes into the archive encrypted later:
  // every choice (keep packing, store instead) is then made on the sizes
  // the encrypted data will have.
  void sizeAsEncrypted(bool encrypted) { sizeAsEncrypted_ = encrypted; }

  // Packs source's data into out at its position. key: encrypt with it
  // (null: plain). next: in a solid archive, the next file that will be
  // packed (null at the last one). progress receives the bytes read.
  PackedData write(const SourceEntry& source, const SourceEntry* next, ArchiveFile& out,
                   const pack::DerivedKey* key, const std::function<void(uint64_t)>& progress);

 private:
  struct NextHead;
  PackedData writeLz(const SourceEntry& source, const SourceEntry* next, ArchiveFile& out,
                     const pack::DerivedKey* key, const std::function<void(uint64_t)>& progress);
  PackedData writePpmd(const SourceEntry& source, ArchiveFile& out, const pack::DerivedKey* key,
                       const std::function<void(uint64_t)>& progress);
  void readNextHead(const SourceEntry& next);
  // Hands bytes at fileOffset of the file to the encoder, through the
  // filter's forward transform block by block when there is one. A block
  // the bytes end inside waits for the next call, unless flush: then the
  // data ends there.
  void feedEncoder(const pack::FilterPlan& plan, const uint8_t* data, size_t size, uint64_t fileOffset, bool flush);
  // The bytes' blocks, announced to the encoder and transformed, to emit;
  // returns how many were taken (all, when flush). deferred: emit does not
  // give the bytes to the encoder yet (a solid head), so unfiltered ones
  // are announced as skipped.
  size_t filterRange(const pack::FilterPlan& plan, const uint8_t* data, size_t size, uint64_t fileOffset, bool flush,
                     bool deferred, const std::function<void(const uint8_t*, size_t)>& emit);
  // --method auto: text-like, and its first megabyte packs smaller as PPMd.
  bool prefersPpmd(const SourceEntry& source);
  pack::PpmBlockStart ppmdBlock(bool newModel) const;

  CompressionSettings settings_;
  pack::LzEncoder encoder_;
  pack::PpmEncoder ppmd_;
  bool streamStarted_ = false;       // a solid stream has begun
  bool streamIsPpmd_ = false;        // ... with PPMd blocks
  std::unique_ptr<NextHead> head_;   // the next solid file, opened and begun
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> filterBlock_;
  std::vector<uint8_t> heldBlock_;  // the start of a block the last piece ended inside
  bool fileFiltered_ = false;       // a block of the file being packed went through a filter
  bool sizeAsEncrypted_ = false;    // choose pack-or-store on the sizes the data will have encrypted
};

}  // namespace vek::vekpack
