// Detecting x86 code and the E8/E8E9 forward transform.
#include "pack/x86_filter.h"

#include <string.h>

namespace vek::pack {

namespace {

constexpr uint32_t addressRange = 0x1000000;

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The operand the extractor makes of a stored one at position pos.
uint32_t decodeOperand(uint32_t stored, uint32_t pos) {
  const int32_t operand = static_cast<int32_t>(stored);
  if (operand < 0) {
    return static_cast<int32_t>(stored + pos) >= 0 ? stored + addressRange : stored;
  }
  return operand < static_cast<int32_t>(addressRange) ? stored - pos : stored;
}

// E8E9 for 32-bit code, the x64 filter (also RIP-relative operands) for
// 64-bit code, none for other machines.
PackFilter x86FilterFor(uint16_t machine, bool pe) {
  if (pe ? machine == 0x8664 : machine == 62) return PackFilter::x64;
  return (pe ? machine == 0x014C : machine == 3) ? PackFilter::e8e9 : PackFilter::none;
}

}  // namespace

PackFilter chooseX86Filter(const uint8_t* head, size_t size) {
  if (size >= 20 && memcmp(head, "\x7F" "ELF", 4) == 0 && head[5] == 1) {
    return x86FilterFor(read16(head + 18), false);
  }
  if (size >= 0x40 && head[0] == 'M' && head[1] == 'Z') {
    const uint32_t peOffset = read32(head + 0x3C);
    if (peOffset <= size - 6 && memcmp(head + peOffset, "PE\0\0", 4) == 0) {
      return x86FilterFor(read16(head + peOffset + 4), true);
    }
  }
  // Code without a known header (object files, raw images): calls whose
  // operand reaches less than 16 MB either way, at least one in 256 bytes.
  if (size < 4096) return PackFilter::none;
  size_t calls = 0;
  for (size_t i = 0; i + 5 <= size; i++) {
    if (head[i] == 0xE8 && (head[i + 4] == 0x00 || head[i + 4] == 0xFF)) calls++;
  }
  return calls * 256 >= size ? PackFilter::e8e9 : PackFilter::none;
}

namespace {

uint64_t read64(const uint8_t* p) { return read32(p) | static_cast<uint64_t>(read32(p + 4)) << 32; }

void include(X86CodeRange* range, uint64_t start, uint64_t size) {
  if (size == 0) return;
  if (range->end == 0 || start < range->start) range->start = start;
  if (start + size > range->end) range->end = start + size;
}

}  // namespace

X86CodeRange x86CodeRange(const uint8_t* head, size_t size) {
  X86CodeRange range;
  if (size >= 64 && memcmp(head, "\x7F" "ELF", 4) == 0 && head[5] == 1) {
    // Loadable program headers with the execute flag.
    const bool wide = head[4] == 2;
    const uint64_t table = wide ? read64(head + 32) : read32(head + 28);
    const uint16_t entrySize = read16(head + (wide ? 54 : 42));
    const uint16_t count = read16(head + (wide ? 56 : 44));
    if (entrySize < (wide ? 56 : 32)) return range;
    if (table > size) return range;
    for (uint32_t i = 0; i < count; i++) {
      // The table's offset comes from the file: no sum may wrap.
      const uint64_t at = table + static_cast<uint64_t>(i) * entrySize;
      if (at > size || size - at < entrySize) break;
      const uint8_t* entry = head + at;
      const uint32_t type = read32(entry);
      const uint32_t flags = read32(entry + (wide ? 4 : 24));
      if (type != 1 || (flags & 1) == 0) continue;
      const uint64_t offset = wide ? read64(entry + 8) : read32(entry + 4);
      const uint64_t fileSize = wide ? read64(entry + 32) : read32(entry + 16);
      include(&range, offset, fileSize);
    }
    return range;
  }
  if (size >= 0x40 && head[0] == 'M' && head[1] == 'Z') {
    // Sections holding code or marked executable.
    const uint64_t pe = read32(head + 0x3C);
    if (pe + 24 > size || memcmp(head + pe, "PE\0\0", 4) != 0) return range;
    const uint16_t count = read16(head + pe + 6);
    const uint16_t optionalSize = read16(head + pe + 20);
    const uint64_t table = pe + 24 + optionalSize;
    for (uint32_t i = 0; i < count; i++) {
      const uint64_t at = table + 40ull * i;
      if (at + 40 > size) break;
      const uint32_t characteristics = read32(head + at + 36);
      if ((characteristics & (0x20 | 0x20000000)) == 0) continue;
      include(&range, read32(head + at + 20), read32(head + at + 16));
    }
  }
  return range;
}

bool encodeCallOperand(uint32_t operand, uint32_t pos, uint32_t* stored) {
  // The extractor's mapping is one to one here (pos below 2^31): one of
  // these three is the stored form.
  const uint32_t candidates[3] = {operand + pos, operand - addressRange, operand};
  for (uint32_t candidate : candidates) {
    if (decodeOperand(candidate, pos) == operand) {
      *stored = candidate;
      return true;
    }
  }
  return false;
}

bool x86Encode(PackFilter filter, uint8_t* data, uint32_t length, uint64_t fileOffset) {
  if (fileOffset + length >= 0x80000000u) return false;
  if (length <= 4) return true;
  const bool alsoE9 = filter == PackFilter::e8e9;
  const uint32_t offsetBase = static_cast<uint32_t>(fileOffset);
  for (uint32_t i = 0; i < length - 4;) {
    const uint8_t opcode = data[i++];
    if (opcode != 0xE8 && !(alsoE9 && opcode == 0xE9)) continue;
    uint32_t stored = 0;
    if (!encodeCallOperand(read32(data + i), i + offsetBase, &stored)) return false;
    for (int k = 0; k < 4; k++) data[i + k] = static_cast<uint8_t>(stored >> (8 * k));
    i += 4;
  }
  return true;
}

}  // namespace vek::pack
