// The packed data path of `vekpack a`: a file's bytes go through the LZ
// encoder (and AES when a password is set) straight into the archive, read
// and written in pieces, so no file is ever held in memory whole.
//
// Separate archives: each file is packed on its own and kept packed only
// when that made it smaller; otherwise nothing is left written and the
// caller stores the file. Solid archives: one stream runs through all
// packed files, each continuing the window, tables and match history of
// the one before; nothing is stored then, since a stored file would leave
// the decoder's window behind the encoder's.
//
// The new-tables bit at the end of a solid file is chosen from the first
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
#include "source_tree.h"

namespace vek::vekpack {

struct PackedData {
  bool opened = false;
  bool readFailed = false;
  bool grew = false;       // the file held more than the scan found; only that much was packed
  bool packed = false;     // false: nothing was written, store the file instead
  bool solid = false;      // continues the stream of the file packed before it
  uint64_t bytes = 0;      // unpacked bytes read
  uint32_t crc = 0;        // CRC-32 of those bytes
  uint64_t written = 0;    // bytes written to the archive (after encryption)
};

class DataPacker {
 public:
  explicit DataPacker(const CompressionSettings& settings);
  ~DataPacker();

  // The method byte of packed files: 0x30 + level.
  uint8_t method() const { return static_cast<uint8_t>(0x30 + settings_.level); }

  // Packs source's data into out at its position. key: encrypt with it
  // (null: plain). next: in a solid archive, the next file that will be
  // packed (null at the last one). progress receives the bytes read.
  PackedData write(const SourceEntry& source, const SourceEntry* next, ArchiveFile& out,
                   const pack::DerivedKey* key, const std::function<void(uint64_t)>& progress);

 private:
  struct NextHead;
  void readNextHead(const SourceEntry& next);

  CompressionSettings settings_;
  pack::LzEncoder encoder_;
  bool streamStarted_ = false;       // a solid stream has begun
  std::unique_ptr<NextHead> head_;   // the next solid file, opened and begun
  std::vector<uint8_t> buffer_;
};

}  // namespace vek::vekpack
