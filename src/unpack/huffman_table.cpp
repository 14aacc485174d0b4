// Building a HuffmanTable from code lengths: the limits and start indexes of
// the canonical code, the symbols in code order, and the quick table.
#include "unpack/huffman_table.h"

#include <string.h>

namespace vek {

bool HuffmanTable::build(const uint8_t* lengths, uint32_t count) {
  if (count == 0 || count > huffmanMaxSymbols) return false;

  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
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

  // Slots no symbol fills (an incomplete code) read as symbol 0.
  memset(symbols, 0, sizeof symbols);
  uint32_t next[16];
  memcpy(next, start, sizeof next);
  for (uint32_t symbol = 0; symbol < count; symbol++) {
    uint32_t length = lengths[symbol] & 15;
    if (length != 0) symbols[next[length]++] = static_cast<uint16_t>(symbol);
  }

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
  // Within that range a code of length L covers the 2^(quickWidth - L)
  // prefixes up to the next multiple of that count (limit[L - 1] is a
  // multiple of it), so each code's entry is worked out once and repeated.
  for (uint32_t length = 1; length <= quickWidth; length++) {
    uint32_t end = limit[length] >= 0xFFFF ? quickSize : limit[length] >> lowBits;
    uint32_t span = 1u << (quickWidth - length);
    while (prefix < end) {
      QuickEntry entry = {static_cast<uint16_t>(symbolOf(prefix << lowBits, length)),
                          static_cast<uint8_t>(length), 0};
      uint32_t codeEnd = (prefix | (span - 1)) + 1;
      if (codeEnd > end) codeEnd = end;
      for (; prefix < codeEnd; prefix++) quick[prefix] = entry;
    }
  }
  // Longer codes, and values no code covers, take the limit walk.
  for (; prefix < quickSize; prefix++) quick[prefix] = {0, 0, 0};
  return true;
}

}  // namespace vek
