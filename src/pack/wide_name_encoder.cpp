// The compact Unicode name encoder and the UTF-8 writer of archived names.
#include "pack/wide_name_encoder.h"

#include <map>

namespace vek::pack {

namespace {

constexpr size_t shortestRun = 2;
constexpr size_t longestRun = 129;  // a run count of 0-127 stands for 2-129 units
// A corrected run spends one byte more than a plain one; below three units
// single code-1 units cost as much.
constexpr size_t shortestCorrectedRun = 3;

// Output is the high byte first, then groups of a flag byte followed by the payloads of up to four
// codes. codesInFlag_ starts at 4 so that the first code opens a flag byte.
class CodeWriter {
 public:
  explicit CodeWriter(uint8_t highByte) { out_.push_back(highByte); }

  void code(uint8_t value, std::initializer_list<uint8_t> payload) {
    if (codesInFlag_ == 4) {
      flagAt_ = out_.size();
      out_.push_back(0);
      codesInFlag_ = 0;
    }
    // Codes fill the flag from the top bits down: codes 3, 0, 1 give 0xC0 | 0x00 | 0x04 = 0xC4.
    // Unused slots of the last flag stay 0.
    out_[flagAt_] = static_cast<uint8_t>(out_[flagAt_] | (value << (6 - 2 * codesInFlag_)));
    codesInFlag_++;
    out_.insert(out_.end(), payload);
  }

  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  size_t flagAt_ = 0;
  int codesInFlag_ = 4;
};

// The high byte shared by the most units that need one.
uint8_t commonHighByte(const std::u16string& wide) {
  // Only units of 0x100 and up are counted. The map visits high bytes in ascending order and a tie
  // keeps the earlier one, so the smallest wins a tie. The result is 0 when no unit needs a high
  // byte.
  std::map<uint8_t, size_t> counts;
  for (char16_t unit : wide) {
    if (unit >= 0x100) counts[static_cast<uint8_t>(unit >> 8)]++;
  }
  uint8_t best = 0;
  size_t bestCount = 0;
  for (const auto& [high, count] : counts) {
    if (count > bestCount) {
      best = high;
      bestCount = count;
    }
  }
  return best;
}

}  // namespace

std::vector<uint8_t> encodeWideName(const std::string& narrow, const std::u16string& wide) {
  const uint8_t high = commonHighByte(wide);
  CodeWriter writer(high);
  auto narrowAt = [&](size_t index) { return static_cast<uint8_t>(narrow[index]); };

  size_t j = 0;
  // Each position is coded greedily: a plain run of two or more first, else a corrected run of
  // three or more, else one unit on its own.
  while (j < wide.size()) {
    // Units equal to the narrow bytes.
    size_t plain = 0;
    while (plain < longestRun && j + plain < wide.size() && j + plain < narrow.size() &&
           wide[j + plain] == narrowAt(j + plain)) {
      plain++;
    }
    if (plain >= shortestRun) {
      // The count is stored less two, with bit 7 clear, so five equal units give payload 3.
      writer.code(3, {static_cast<uint8_t>(plain - 2)});
      j += plain;
      continue;
    }
    // Units equal to the narrow bytes plus one correction, under the shared high byte.
    if (j < narrow.size() && (wide[j] >> 8) == high) {
      // The correction is the difference modulo 256. Unit 0x0410 over narrow byte 0xC0 gives 0x50,
      // since (0xC0 + 0x50) & 0xFF = 0x10.
      const uint8_t correction = static_cast<uint8_t>((wide[j] & 0xFF) - narrowAt(j));
      size_t corrected = 0;
      while (corrected < longestRun && j + corrected < wide.size() && j + corrected < narrow.size() &&
             wide[j + corrected] ==
                 static_cast<char16_t>(static_cast<uint8_t>(narrowAt(j + corrected) + correction) + 256 * high)) {
        corrected++;
      }
      if (corrected >= shortestCorrectedRun) {
        writer.code(3, {static_cast<uint8_t>(0x80 | (corrected - 2)), correction});
        j += corrected;
        continue;
      }
    }
    // A single unit takes code 0 with one byte if below 0x100, code 1 with its low byte if it has
    // the shared high byte, and otherwise code 2 with its low byte, then its high byte.
    const char16_t unit = wide[j];
    if (unit < 0x100) {
      writer.code(0, {static_cast<uint8_t>(unit)});
    } else if ((unit >> 8) == high) {
      writer.code(1, {static_cast<uint8_t>(unit & 0xFF)});
    } else {
      writer.code(2, {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)});
    }
    j++;
  }
  return writer.take();
}

std::string utf16ToUtf8(const std::u16string& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); i++) {
    uint32_t cp = wide[i];
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace vek::pack
