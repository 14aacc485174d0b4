// Building the comment sub-block.
#include "comment_block.h"

#include "crypt/crc32.h"
#include "pack/lz_encoder.h"

namespace vek::vekpack {

namespace {

// Flag that marks the comment data as UTF-16; commentBlock passes it only when
// settings.commentUtf16 is on, and 0 otherwise.
constexpr uint32_t commentUtf16Flag = 0x0001;
constexpr uint32_t replacement = 0xFFFD;

// Appends one 16-bit unit low byte first, so 0x20AC becomes the bytes AC 20.
void putUnit(std::vector<uint8_t>* out, uint32_t unit) {
  out->push_back(static_cast<uint8_t>(unit));
  out->push_back(static_cast<uint8_t>(unit >> 8));
}

}  // namespace

// Each byte that cannot start a well-formed sequence becomes one U+FFFD, and decoding goes on at
// the very next byte, so a bad or cut-short sequence never swallows the bytes after it.
std::vector<uint8_t> utf8ToUtf16Bytes(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = text[i];
    size_t extra = 0;
    uint32_t point = lead;
    uint32_t lowest = 0;
    bool valid = true;
    // These lead ranges leave out C0, C1 and F5..FF, which never start a valid sequence; bytes
    // below 0x80 keep extra 0 and pass through as themselves.
    if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1;
      point = lead & 0x1F;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
      point = lead & 0x0F;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3;
      point = lead & 0x07;
      lowest = 0x10000;
    } else if (lead >= 0x80) {
      // A continuation byte, or an excluded lead, standing where a lead should be.
      valid = false;
    }
    // The whole sequence must fit before the end of the input.
    valid = valid && i + extra < text.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      const uint8_t next = text[i + k];
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogate code points.
    if (valid && (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))) valid = false;
    if (!valid) {
      putUnit(&out, replacement);
      ++i;
      continue;
    }
    // U+1F600: 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
    // unit is 0xDC00 + 0x200 = 0xDE00.
    if (point >= 0x10000) {
      putUnit(&out, 0xD800 + ((point - 0x10000) >> 10));
      putUnit(&out, 0xDC00 + (point & 0x3FF));
    } else {
      putUnit(&out, point);
    }
    i += extra + 1;
  }
  return out;
}

pack::Block dataSubBlock(pack::EntryFields fields, const CompressionSettings& settings, uint8_t unpackVersion,
                         const EncryptionPlan& plan, const pack::Salt* salt) {
  if (settings.level > 0 && !fields.data.empty()) {
    pack::LzEncoderOptions options;
    options.level = settings.level;
    pack::LzEncoder encoder(options);
    std::vector<uint8_t> packed;
    encoder.setSink([&packed](const uint8_t* bytes, size_t size) { packed.insert(packed.end(), bytes, bytes + size); });
    encoder.beginFile(false);
    encoder.write(fields.data.data(), fields.data.size());
    encoder.endFile();
    // The packed form is kept only when strictly smaller; otherwise the incoming method and data
    // stay. Level 3 gives method 0x33.
    if (packed.size() < fields.data.size()) {
      fields.method = static_cast<uint8_t>(0x30 + settings.level);
      fields.data = std::move(packed);
    }
  }
  fields.packSize = fields.data.size();
  fields.unpVer = unpackVersion;
  // Encryption needs both a salt and an enabled plan; packSize is taken again because
  // encryptedData can lengthen the data.
  if (salt != nullptr && plan.on()) {
    // The CRC and the unpacked size stay those of the data; the packed size
    // grows to whole 16-byte blocks.
    fields.flags |= fileEncrypted;
    fields.salt = *salt;
    fields.data = encryptedData(fields.data, plan, *salt);
    fields.packSize = fields.data.size();
  }
  return pack::entryBlock(fields);
}

pack::Block commentBlock(const std::vector<uint8_t>& text, const CompressionSettings& settings,
                         uint8_t unpackVersion, const EncryptionPlan& plan, const pack::Salt* salt) {
  // Without commentUtf16 the UTF-8 bytes go in unchanged.
  const std::vector<uint8_t> data = settings.commentUtf16 ? utf8ToUtf16Bytes(text) : text;
  return dataSubBlock(pack::storedSubBlockFields("CMT", data, settings.commentUtf16 ? commentUtf16Flag : 0),
                      settings, unpackVersion, plan, salt);
}

}  // namespace vek::vekpack
