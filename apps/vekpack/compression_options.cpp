// Reading the compression options.
#include "compression_options.h"

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace vek::vekpack {

// A word beginning with "-m" always counts as taken, even when its level is bad, so the caller
// must check *error after a true result to catch "-m9". The level is then left as it was.
bool parseCompressionOption(const std::string& word, CompressionSettings* settings, std::string* error) {
  if (word == "-s") {
    settings->solid = true;
    return true;
  }
  if (word == "--no-filters") {
    settings->filters = false;
    return true;
  }
  if (word == "--comment-utf16") {
    settings->commentUtf16 = true;
    return true;
  }
  if (word.size() >= 2 && word.compare(0, 2, "-m") == 0) {
    // Only a single digit from 0 to pack::lzMaxLevel is taken: "-m4" gives level 4, while "-m",
    // "-m12" and "-mx" all set the error.
    if (word.size() == 3 && word[2] >= '0' && word[2] <= '0' + pack::lzMaxLevel) {
      settings->level = word[2] - '0';
    } else {
      *error = "the level " + word + " is not one of -m0 (store) to -m5";
    }
    return true;
  }
  return false;
}

namespace {

// A whole decimal number without sign, up to 9 digits; false otherwise.
bool readNumber(const std::string& text, uint32_t* number) {
  // Nine digits at most keep the value under 10^9, so value * 10 + digit cannot overflow uint32_t.
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  *number = value;
  return true;
}

}  // namespace

int takeMethodOption(const std::vector<std::string>& words, size_t* index, CompressionSettings* settings,
                     std::string* error) {
  static const char* const options[] = {"--method", "--ppmd-order", "--ppmd-mem"};
  const std::string& word = words[*index];
  std::string option;
  std::string value;
  // Each name is matched as the whole word, with the value in the next word, or as "name="
  // followed by the value. "--ppmd-mem=64" gives option "--ppmd-mem" and value "64". The '=' in
  // the compare keeps a word such as "--methods" from being taken.
  for (const char* name : options) {
    const std::string candidate = name;
    if (word == candidate) {
      if (*index + 1 >= words.size()) {
        *error = "the option " + candidate + " needs a value";
        return -1;
      }
      option = candidate;
      // *index moves past the value word, so the caller's loop skips it.
      value = words[++*index];
    } else if (word.compare(0, candidate.size() + 1, candidate + "=") == 0) {
      option = candidate;
      value = word.substr(candidate.size() + 1);
    }
  }
  // When no name matched, *index is left unchanged and the word is left for other parsers.
  if (option.empty()) return 0;

  uint32_t number = 0;
  if (option == "--method") {
    if (value == "lz") {
      settings->method = PackMethod::lz;
    } else if (value == "ppmd") {
      settings->method = PackMethod::ppmd;
    } else if (value == "auto") {
      settings->method = PackMethod::automatic;
    } else {
      *error = "the method \"" + value + "\" is not lz, ppmd or auto";
      return -1;
    }
  } else if (option == "--ppmd-order") {
    if (!readNumber(value, &number) || !pack::ppmOrderIsCodable(number)) {
      *error = "the PPMd order \"" + value + "\" is not one of 2 to 16, or 19 to 64 in steps of 3";
      return -1;
    }
    settings->ppmdOrder = number;
  } else {
    if (!readNumber(value, &number) || number < pack::ppmMinMegabytes || number > pack::ppmMaxMegabytes) {
      *error = "the PPMd memory \"" + value + "\" is not 1 to 256 (megabytes)";
      return -1;
    }
    settings->ppmdMegabytes = number;
  }
  return 1;
}

}  // namespace vek::vekpack
