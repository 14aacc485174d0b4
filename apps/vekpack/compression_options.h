// The compression options of `vekpack a`: the level (-m0 stores, -m1 to
// -m5 pack, -m3 by default), solid packing (-s), the form of the archive
// comment (--comment-utf16), and the coder: LZ, PPMd or a choice per file
// (--method lz|ppmd|auto) with the PPMd model's order and memory
// (--ppmd-order N, --ppmd-mem MB).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/lz_encoder.h"

namespace vek::vekpack {

enum class PackMethod {
  lz,         // LZ77 with Huffman codes
  ppmd,       // PPMd blocks
  automatic,  // PPMd for text-like files where it packs a sample smaller, else LZ
};

constexpr uint32_t defaultPpmdOrder = 6;
constexpr uint32_t defaultPpmdMegabytes = 16;

struct CompressionSettings {
  int level = pack::lzDefaultLevel;  // 0 stores
  bool solid = false;                // one packed stream across all files
  bool commentUtf16 = false;         // store the comment as UTF-16 text
  PackMethod method = PackMethod::lz;
  uint32_t ppmdOrder = defaultPpmdOrder;        // 2-16, 19, 22, ..., 64
  uint32_t ppmdMegabytes = defaultPpmdMegabytes;  // 1-256
  bool filters = true;               // x86 code goes through the E8E9 filter
};

// True when word is one of these options (it is then applied); false for
// any other word. *error is set for a level out of range.
bool parseCompressionOption(const std::string& word, CompressionSettings* settings, std::string* error);

// --method, --ppmd-order and --ppmd-mem, with their value as the next word
// or after '='. Returns 1 when words[*index] is one of them (*index then
// points at the last word used), 0 when it is another word, -1 with *error
// for a missing or bad value.
int takeMethodOption(const std::vector<std::string>& words, size_t* index, CompressionSettings* settings,
                     std::string* error);

}  // namespace vek::vekpack
