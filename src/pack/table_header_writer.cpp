// Table headers: choosing the run codes, the pre-table and writing both.
//
// The lengths are coded by a shortest-path search over the 404 positions:
// each step is one length, a run of zeros or a repeat of the previous
// length. Run prices depend on the pre-table, whose code lengths depend on
// the steps taken, so the search runs a few times, each with the pre-table
// built from the previous round's counts.
#include "pack/table_header_writer.h"

#include <string.h>

#include "pack/huffman_builder.h"
#include "pack/lz_alphabet.h"

namespace vek::pack {

namespace {

constexpr int count = lz::tableLengths;
constexpr uint32_t maxRun = 138;

struct Step {
  uint8_t symbol;     // pre-table symbol 0-19
  uint8_t extraBits;  // 0, 3 or 7
  uint8_t extra;
  uint8_t span;       // lengths covered
};

Step runStep(bool zeros, uint32_t run) {
  if (run <= 10) {
    return Step{static_cast<uint8_t>(zeros ? lz::preZerosShort : lz::preRepeatShort), 3,
                static_cast<uint8_t>(run - 3), static_cast<uint8_t>(run)};
  }
  return Step{static_cast<uint8_t>(zeros ? lz::preZerosLong : lz::preRepeatLong), 7, static_cast<uint8_t>(run - 11),
              static_cast<uint8_t>(run)};
}

// The cheapest steps under the given pre-table prices; returns how many.
int chooseSteps(const uint8_t* lengths, const uint8_t* oldLengths, bool keepOld, const uint32_t* prices,
                Step* steps) {
  // zeroRun[i] / sameRun[i]: how many lengths from i on are 0 / equal to lengths[i - 1].
  uint32_t zeroRun[count + 1] = {};
  uint32_t sameRun[count + 1] = {};
  for (int i = count - 1; i >= 0; --i) {
    zeroRun[i] = lengths[i] == 0 ? zeroRun[i + 1] + 1 : 0;
    sameRun[i] = (i > 0 && lengths[i] == lengths[i - 1]) ? sameRun[i + 1] + 1 : 0;
  }
  uint32_t best[count + 1];
  Step choice[count + 1];
  best[count] = 0;
  // The cheapest rest after a long run (11 on) from i, for either kind:
  // inside one run, the ends open to i are those open to i + 1 and one more,
  // i + 11, so the search need not look at every end again.
  uint32_t longRestEnd[2] = {0, 0};  // where the cheapest rest starts, 0 for none kept
  uint32_t longRestRun[2] = {0, 0};  // the run it was found for
  for (int i = count - 1; i >= 0; --i) {
    const uint8_t symbol = keepOld ? static_cast<uint8_t>((lengths[i] - oldLengths[i]) & 15) : lengths[i];
    best[i] = prices[symbol] + best[i + 1];
    choice[i] = Step{symbol, 0, 0, 1};
    for (int kind = 0; kind < 2; ++kind) {
      const bool zeros = kind == 0;
      uint32_t run = zeros ? zeroRun[i] : sameRun[i];
      if (run > maxRun) run = maxRun;
      // A repeat has no previous length at the first position; never ask
      // the decoder to guess one.
      if (!zeros && i == 0) run = 0;
      // Each run code has one price whatever its length: find the cheapest
      // rest for the short codes (3-10) and the long ones (11 on), the
      // shortest run first where two tie.
      const uint32_t shortEnd = run < 10 ? run : 10;
      for (int part = 0; part < 2; ++part) {
        const uint32_t first = part == 0 ? 3 : 11;
        const uint32_t last = part == 0 ? shortEnd : run;
        if (first > last) continue;
        const Step model = runStep(zeros, first);
        const uint32_t fixed = prices[model.symbol] + model.extraBits;
        uint32_t bestRest = best[i + static_cast<int>(first)];
        uint32_t bestN = first;
        if (part == 1 && longRestEnd[kind] != 0 && longRestRun[kind] + 1 == run) {
          // The shortest run wins a tie, as in the full search below.
          const uint32_t kept = longRestEnd[kind] - static_cast<uint32_t>(i);
          if (best[longRestEnd[kind]] < bestRest) {
            bestRest = best[longRestEnd[kind]];
            bestN = kept;
          }
        } else {
          for (uint32_t n = first + 1; n <= last; ++n) {
            if (best[i + static_cast<int>(n)] < bestRest) {
              bestRest = best[i + static_cast<int>(n)];
              bestN = n;
            }
          }
        }
        if (part == 1) {
          // Runs cut to maxRun lose their far end at the next position; those are searched in full.
          const bool capped = (zeros ? zeroRun[i] : sameRun[i]) > maxRun;
          longRestEnd[kind] = capped ? 0 : static_cast<uint32_t>(i) + bestN;
          longRestRun[kind] = run;
        }
        if (fixed + bestRest < best[i]) {
          best[i] = fixed + bestRest;
          choice[i] = runStep(zeros, bestN);
        }
      }
    }
  }
  int stepCount = 0;
  for (int i = 0; i < count; i += choice[i].span) steps[stepCount++] = choice[i];
  return stepCount;
}

uint32_t preTableBits(const uint8_t* preLengths, BitWriter* out) {
  uint32_t bits = 0;
  for (int i = 0; i < lz::preSymbols;) {
    const uint8_t length = preLengths[i];
    if (length == 0) {
      int zeros = 0;
      while (i + zeros < lz::preSymbols && preLengths[i + zeros] == 0 && zeros < 17) ++zeros;
      if (zeros >= 3) {
        if (out != nullptr) {
          out->putBits(15, 4);
          out->putBits(static_cast<uint32_t>(zeros - 2), 4);
        }
        bits += 8;
        i += zeros;
        continue;
      }
    }
    if (length == 15) {
      // 15 is the escape; 15 followed by 0 stands for the length itself.
      if (out != nullptr) out->putBits(0xF0, 8);
      bits += 8;
    } else {
      if (out != nullptr) out->putBits(length, 4);
      bits += 4;
    }
    ++i;
  }
  return bits;
}

}  // namespace

uint32_t writeTableHeader(BitWriter* out, const uint8_t* lengths, const uint8_t* oldLengths, bool keepOld) {
  static_assert(count == 404, "a table header holds 404 lengths");
  uint32_t prices[lz::preSymbols];
  for (uint32_t& price : prices) price = 5;
  Step steps[count];
  int stepCount = 0;
  uint8_t preLengths[lz::preSymbols];
  uint32_t bestBits = 0xFFFFFFFF;
  Step bestSteps[count];
  int bestCount = 0;
  uint8_t bestPre[lz::preSymbols] = {};
  for (int round = 0; round < 3; ++round) {
    stepCount = chooseSteps(lengths, oldLengths, keepOld, prices, steps);
    uint32_t frequencies[lz::preSymbols] = {};
    for (int s = 0; s < stepCount; ++s) ++frequencies[steps[s].symbol];
    buildCodeLengths(frequencies, lz::preSymbols, lz::maxCodeLength, preLengths);
    uint32_t bits = 2 + preTableBits(preLengths, nullptr);
    for (int s = 0; s < stepCount; ++s) bits += preLengths[steps[s].symbol] + steps[s].extraBits;
    if (bits < bestBits) {
      bestBits = bits;
      bestCount = stepCount;
      memcpy(bestSteps, steps, sizeof(Step) * static_cast<size_t>(stepCount));
      memcpy(bestPre, preLengths, sizeof(bestPre));
    }
    for (int p = 0; p < lz::preSymbols; ++p) prices[p] = preLengths[p] != 0 ? preLengths[p] : 12;
  }
  if (out != nullptr) {
    uint16_t codes[lz::preSymbols];
    buildCanonicalCodes(bestPre, lz::preSymbols, codes);
    out->putBits(0, 1);  // an LZ block
    out->putBits(keepOld ? 1 : 0, 1);
    preTableBits(bestPre, out);
    for (int s = 0; s < bestCount; ++s) {
      const Step& step = bestSteps[s];
      out->putBits(codes[step.symbol], bestPre[step.symbol]);
      out->putBits(step.extra, step.extraBits);
    }
  }
  return bestBits;
}

}  // namespace vek::pack
