// Reading the compression options.
#include "compression_options.h"

#include "pack/lz_encoder.h"

namespace vek::vekpack {

bool parseCompressionOption(const std::string& word, CompressionSettings* settings, std::string* error) {
  if (word == "-s") {
    settings->solid = true;
    return true;
  }
  if (word == "--comment-utf16") {
    settings->commentUtf16 = true;
    return true;
  }
  if (word.size() >= 2 && word.compare(0, 2, "-m") == 0) {
    if (word.size() == 3 && word[2] >= '0' && word[2] <= '0' + pack::lzMaxLevel) {
      settings->level = word[2] - '0';
    } else {
      *error = "the level " + word + " is not one of -m0 (store) to -m5";
    }
    return true;
  }
  return false;
}

}  // namespace vek::vekpack
