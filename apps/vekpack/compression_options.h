// The compression options of `vekpack a`: the level (-m0 stores, -m1 to
// -m5 pack, -m3 by default), solid packing (-s) and the form of the
// archive comment (--comment-utf16).
#pragma once

#include <string>

#include "pack/lz_encoder.h"

namespace vek::vekpack {

struct CompressionSettings {
  int level = pack::lzDefaultLevel;  // 0 stores
  bool solid = false;                // one packed stream across all files
  bool commentUtf16 = false;         // store the comment as UTF-16 text
};

// True when word is one of these options (it is then applied); false for
// any other word. *error is set for a level out of range.
bool parseCompressionOption(const std::string& word, CompressionSettings* settings, std::string* error);

}  // namespace vek::vekpack
