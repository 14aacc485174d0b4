// Building a HuffmanTable from code lengths: the limits and start indexes of
// the canonical code, the symbols in code order, and the quick table.
#include "unpack/huffman_table.h"

#include <string.h>

namespace vek {

namespace {

// Stores count copies of entry, two at a time: a code's entries are a run of
// 2^(quickWidth - length), so most runs take a few wide stores.
void fillEntries(HuffmanTable::QuickEntry* at, uint32_t count, HuffmanTable::QuickEntry entry) {
  uint32_t one;
  memcpy(&one, &entry, sizeof one);
  const uint64_t pair = static_cast<uint64_t>(one) << 32 | one;
  uint32_t i = 0;
  for (; i + 2 <= count; i += 2) memcpy(at + i, &pair, sizeof pair);
  if (i < count) at[i] = entry;
}

// True when none of the 8 lengths at `at` names a code (each is 0 or 16,
// 32, ... which count modulo 16 as 0).
bool groupIsAbsent(const uint8_t* at) {
  uint64_t group;
  memcpy(&group, at, sizeof group);
  return (group & 0x0F0F0F0F0F0F0F0Full) == 0;
}

static_assert((huffmanMaxSymbols + 7) / 8 <= 64, "one bit per group of 8 symbols fits 64 bits");

}  // namespace

bool HuffmanTable::build(const uint8_t* lengths, uint32_t count) {
  if (count == 0 || count > huffmanMaxSymbols) return false;

  // Absent symbols come in long runs (unused byte values, distances longer
  // than the data): eight of them are passed over with one test, and the
  // groups that hold a code are noted for placing the symbols below.
  uint32_t lengthCount[16] = {};
  const uint32_t wholeGroups = count / 8;
  uint64_t groupsWithCodes = 0;  // bit g: group g may hold a length that is not 0
  for (uint32_t group = 0; group < wholeGroups; group++) {
    const uint8_t* at = lengths + group * 8;
    if (groupIsAbsent(at)) continue;
    groupsWithCodes |= uint64_t{1} << group;
    for (uint32_t k = 0; k < 8; k++) lengthCount[at[k] & 15]++;
  }
  if (count % 8 != 0) {
    groupsWithCodes |= uint64_t{1} << wholeGroups;
    for (uint32_t i = wholeGroups * 8; i < count; i++) lengthCount[lengths[i] & 15]++;
  }
  lengthCount[0] = 0;

  // limit[L] is the sum of lengthCount[l] * 2^(16 - l) for l up to L, capped
  // at 0xFFFF so that an over-full code still compares within 16 bits.
  symbolCount = count;
  limit[0] = 0;
  start[0] = 0;
  uint32_t codes = 0;
  for (uint32_t length = 1; length < 16; length++) {
    codes = 2 * (codes + lengthCount[length]);
    uint32_t bound = codes << (15 - length);
    limit[length] = bound > 0xFFFF ? 0xFFFF : bound;
    start[length] = start[length - 1] + lengthCount[length - 1];
  }

  uint32_t next[16];
  memcpy(next, start, sizeof next);
  while (groupsWithCodes != 0) {
    const uint32_t first = static_cast<uint32_t>(__builtin_ctzll(groupsWithCodes)) * 8;
    groupsWithCodes &= groupsWithCodes - 1;
    const uint32_t end = first + 8 < count ? first + 8 : count;
    for (uint32_t symbol = first; symbol < end; symbol++) {
      uint32_t length = lengths[symbol] & 15;
      if (length != 0) symbols[next[length]++] = static_cast<uint16_t>(symbol);
    }
  }
  // Slots no symbol fills (an incomplete code) read as symbol 0.
  uint32_t placed = start[15] + lengthCount[15];
  memset(symbols + placed, 0, (count - placed) * sizeof symbols[0]);

  // The quick table needs no more bits than the longest code: beyond its
  // width every lookup would repeat the same entries.
  uint32_t longest = 15;
  while (longest > 1 && lengthCount[longest] == 0) longest--;
  quickWidth = longest < huffmanQuickBits ? longest : huffmanQuickBits;

  // Every limit of a length up to quickWidth is a multiple of
  // 2^(16 - quickWidth) (or the cap, which no even value reaches), so all
  // values sharing their top quickWidth bits walk to the same length and
  // index when that length is at most quickWidth. The walk's length rises
  // with the value: the prefixes from limit[L - 1] up to limit[L] are those
  // of length L.
  const uint32_t lowBits = 16 - quickWidth;
  const uint32_t quickSize = 1u << quickWidth;
  uint32_t prefix = 0;
  // Within that range the codes of length L follow each other in symbol
  // order, each covering the 2^(quickWidth - L) prefixes up to the next
  // multiple of that count (limit[L - 1] is a multiple of it); the last one
  // may be cut short by an over-full code's capped limit.
  for (uint32_t length = 1; length <= quickWidth; length++) {
    uint32_t end = limit[length] >= 0xFFFF ? quickSize : limit[length] >> lowBits;
    if (prefix >= end) continue;
    uint32_t span = 1u << (quickWidth - length);
    uint32_t index = start[length];
    for (; prefix < end; prefix += span, index++) {
      uint32_t symbol = index < count ? symbols[index] : symbols[0];
      QuickEntry entry = {static_cast<uint16_t>(symbol), static_cast<uint8_t>(length), 0};
      uint32_t entries = end - prefix < span ? end - prefix : span;
      fillEntries(quick + prefix, entries, entry);
    }
    prefix = end;
  }
  // Longer codes, and values no code covers, take the limit walk.
  if (prefix < quickSize) fillEntries(quick + prefix, quickSize - prefix, QuickEntry{0, 0, 0});
  return true;
}

}  // namespace vek
