// Splitting a finished archive into volumes. Each volume is a complete
// archive of its own: signature, main block (flag 0x0001, the first also
// 0x0100, new numbering 0x0010 unless the old scheme is asked for), the
// blocks that fit, and an end block whose flag 0x0001 announces the next
// volume on every volume but the last.
//
// A file's packed data runs on into as many volumes as it needs: each part
// repeats the file header with its own packed size, flag 0x0001 when it
// continues an earlier part and 0x0002 when it goes on in the next one; a
// part that goes on carries the CRC-32 of its own packed bytes in the file
// CRC field, the last part the file's CRC. Encrypted data is split as it
// is, so the cipher's chaining runs on across the parts. Sub-blocks and
// folders are never split: they start a new volume when they do not fit.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "pack/block_writer.h"

namespace vek::pack {

// One block of the archive to split. Its header is the plain one (the seal
// of VolumeOptions encrypts it as it is written); the data that follows the
// header is read from the source at sourceOffset, dataSize bytes.
struct SplitBlock {
  Block block;  // block.data is not used
  uint64_t sourceOffset = 0;
  uint64_t dataSize = 0;
};

struct VolumeOptions {
  uint64_t volumeSize = 0;  // the most bytes of a volume (the first one's prefix not counted)
  bool oldNumbering = false;
  MainBlockFields main;     // the set's main block; the volume flags are added
  // Encrypts a header as it goes into the archive: its 8-byte salt, then the
  // header encrypted in whole 16-byte blocks. Empty: headers are written plain.
  std::function<Bytes(const Bytes& header)> seal;
  Bytes firstPrefix;        // in front of the first volume: the self-extracting module
};

// Reads count bytes at offset of the unsplit data into buffer.
using SplitSource = std::function<bool(uint64_t offset, uint8_t* buffer, size_t count)>;
// Receives the bytes of volume number volume (from 0), in order; a new number
// begins a new file. False stops the split.
using VolumeSink = std::function<bool(size_t volume, const uint8_t* data, size_t count)>;

// The smallest volume that holds a volume's own blocks, this header and one byte of data.
uint64_t smallestVolumeFor(const VolumeOptions& options, const Block& header);

// False with a reason in *error when a block does not fit in a volume of
// the size given, or the source or the sink fails. *volumes: how many were begun.
bool splitIntoVolumes(const std::vector<SplitBlock>& blocks, const VolumeOptions& options,
                      const SplitSource& source, const VolumeSink& sink, size_t* volumes, std::string* error);

// The same for blocks whose data is in block.data: the volumes in memory.
bool splitInMemory(const std::vector<Block>& blocks, const VolumeOptions& options, std::vector<Bytes>* volumes,
                   std::string* error);

}  // namespace vek::pack
