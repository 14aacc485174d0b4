// The PPMd model shared by both coders: start and restart, the updates
// after a found symbol or an escape, rescaling, and the update of the
// context tree after each byte (new states along the escaped contexts, new
// successor contexts for the found symbol).
//
// Sections: start; rescaling; the update after a byte. The per-symbol
// steps are inline in ppm_model.h.
#include "unpack/ppm_model.h"

#include <string.h>

namespace vek {

namespace {

// Record fields through a pointer into the block.
uint32_t load16At(const uint8_t* at) {
  // memcpy reads the field without assuming alignment, since 6-byte states put fields at offsets
  // that need not be multiples of their size.
  uint16_t value;
  memcpy(&value, at, sizeof value);
  return value;
}
uint32_t load32At(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, sizeof value);
  return value;
}
void store16At(uint8_t* at, uint32_t value) {
  // Only the low 16 bits are kept, so a count or sum above 65535 wraps.
  uint16_t narrow = static_cast<uint16_t>(value);
  memcpy(at, &narrow, sizeof narrow);
}
void store32At(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }

// Initial escapes of single-state contexts.
constexpr uint16_t initialBinaryEscapes[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

// ---- Start

void PpmModel::startModel(uint32_t order) {
  // charMask is cleared by restartModel, so with escCount 1 no symbol starts out excluded.
  escCount = 1;
  maxOrder = static_cast<int32_t>(order);
  restarts = 0;
  ns2BsIndex[0] = 0;
  ns2BsIndex[1] = 2;
  // binaryProbability indexes this by the shorter context's state count minus 1: 1 state gives 0,
  // 2 give 2, 3 to 11 give 4, 12 or more give 6.
  memset(ns2BsIndex + 2, 4, 9);
  memset(ns2BsIndex + 11, 6, 256 - 11);
  // 0, 1, 2, then value 3 once, 4 twice, 5 three times, ...
  uint32_t i = 0;
  for (; i < 3; i++) ns2Index[i] = static_cast<uint8_t>(i);
  // Value v fills v - 2 entries, so 3 + 4 + ... takes the 253 entries after the first three
  // exactly up to value 24, which still indexes the 25 rows of see.
  for (uint32_t value = i, left = 1, step = 1; i < 256; i++) {
    ns2Index[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      value++;
    }
  }
  // Symbols from 0x40 up add 8 to the estimator column (and 16 to the binSumm column through 2 *
  // hb2Flag).
  memset(hb2Flag, 0, 0x40);
  memset(hb2Flag + 0x40, 0x08, 0x100 - 0x40);
  // With summ 0 and shift 7, mean returns 0 + 1, so contexts with all 256 symbols always escape
  // with frequency 1.
  fixedSee = {0, ppmPeriodBits, 0};
  restartModel();
  // restartModel counted the start itself as a restart; this undoes that.
  restarts = 0;
}

void PpmModel::restartModel() {
  restarts++;
  memset(charMask, 0, sizeof charMask);
  alloc.initAllocator();
  // Order 6 gives -7, any order from 12 up gives -13; while runLength is negative, the arithmetic
  // shift in binaryProbability sets runFlag to 0x20.
  initRunLength = -(maxOrder < 12 ? maxOrder : 12) - 1;
  uint32_t root = alloc.allocContext();
  // Two states fit in a unit, as the (count + 1) >> 1 unit counts elsewhere assume, so 256 root
  // states take 128 units.
  uint32_t rootStats = alloc.allocUnits(256 / 2);
  minContext = maxContext = 0;
  foundState = 0;
  // minContext stays 0, so hasModel reports no model.
  if (root == 0 || rootStats == 0) return;  // a block too small to hold even the root
  minContext = maxContext = root;
  setSuffix(root, 0);
  orderFall = maxOrder;
  setNumStats(root, 256);
  // 256 states of frequency 1, plus 1.
  setSummFreq(root, 256 + 1);
  setStats(root, rootStats);
  foundState = rootStats;
  for (uint32_t s = 0; s < 256; s++) storeState(rootStats + s * ppmStateSize, {static_cast<uint8_t>(s), 1, 0});
  runLength = initRunLength;
  prevSuccess = 0;
  for (uint32_t i = 0; i < 128; i++) {
    for (uint32_t k = 0; k < 8; k++) {
      for (uint32_t m = 0; m < 64; m += 8) {
        // Columns k, k + 8, ..., k + 56 share the same table entry; higher rows (higher
        // single-state frequency) divide it by more, so they start closer to the scale.
        binSumm[i][k + m] = static_cast<uint16_t>(ppmBinScale - initialBinaryEscapes[k] / (i + 2));
      }
    }
  }
  for (uint32_t i = 0; i < 25; i++) {
    // Row 0 starts at 10, row 24 at 130.
    for (uint32_t k = 0; k < 16; k++) see[i][k].init(5 * i + 10);
  }
}

void PpmModel::restartAfterFailure() {
  restartModel();
  // escCount 0 tells finishSymbol, after updateModel returns, to clear charMask and set escCount
  // back to 1.
  escCount = 0;
}

uint32_t PpmModel::findSymbol(uint32_t context, uint32_t wanted) const {
  uint32_t count = numStats(context);
  uint32_t array = stats(context);
  // Offset 0 means not found: restartModel treats an allocation of 0 as failure, so no state array
  // lies there.
  if (count > 256 || !alloc.inBlock(array, count * ppmStateSize)) return 0;
  const uint8_t* first = alloc.base + array;
  for (const uint8_t *s = first, *end = first + count * ppmStateSize; s != end; s += ppmStateSize) {
    if (*s == wanted) return array + static_cast<uint32_t>(s - first);
  }
  return 0;
}

uint32_t PpmModel::unmaskedStates(uint32_t context, uint32_t wanted, uint32_t* states, uint32_t* total) {
  uint32_t count = numStats(context);
  uint32_t array = stats(context);
  uint32_t found = 0;
  uint32_t sum = 0;
  // Stops at `wanted` states; a state is skipped when its mask entry equals escCount, i.e. it was
  // excluded for the current byte.
  for (uint32_t i = 0; i < count && found < wanted; i++, array += ppmStateSize) {
    if (charMask[symbol(array)] != escCount) {
      sum += freq(array);
      states[found++] = array;
    }
  }
  *total = sum;
  return found;
}

// ---- Rescaling

void PpmModel::rescale(uint32_t context) {
  uint32_t oldCount = numStats(context);
  uint32_t array = stats(context);
  // Rotates the found state to the front, shifting the states before it one place back.
  for (uint32_t p = foundState; p != array; p -= ppmStateSize) swapStates(p, p - ppmStateSize);
  setFreq(array, freq(array) + 4);
  uint32_t total = summFreq(context) + 4;
  // Each other state's frequency is subtracted below, so what is left is the part of summFreq that
  // no state holds: the escape's share.
  int32_t escapeFreq = static_cast<int32_t>(total - freq(array));
  // With the adder, a frequency of 1 halves to (1 + 1) >> 1 = 1; without it, to 0, and such states
  // are dropped below.
  uint32_t adder = orderFall != 0;
  uint32_t first = (freq(array) + adder) >> 1;
  setFreq(array, first);
  total = first;
  for (uint32_t i = 1; i < oldCount; i++) {
    uint32_t p = array + i * ppmStateSize;
    escapeFreq -= freq(p);
    uint32_t halved = (freq(p) + adder) >> 1;
    setFreq(p, halved);
    total += halved;
    if (halved > freq(p - ppmStateSize)) {
      // Insertion step: move it ahead of every state with a smaller frequency.
      PpmState moving = loadState(p);
      uint32_t q = p;
      do {
        storeState(q, loadState(q - ppmStateSize));
        q -= ppmStateSize;
      } while (q != array && moving.freq > freq(q - ppmStateSize));
      storeState(q, moving);
    }
  }
  uint32_t last = array + (oldCount - 1) * ppmStateSize;
  // The states are now in descending order, so zeros sit at the end; the first has at least (4 +
  // 0) >> 1 = 2, which ends the loop.
  if (freq(last) == 0) {
    uint32_t zeros = 0;
    do {
      zeros++;
      last -= ppmStateSize;
    } while (freq(last) == 0);
    escapeFreq += static_cast<int32_t>(zeros);
    setNumStats(context, oldCount - zeros);
    // One state left: the context takes the single-state form, its state stored in the record at
    // context + 2, and the array's units are freed.
    if (oldCount - zeros == 1) {
      PpmState only = loadState(array);
      do {
        // Each turn keeps the upper half: 9 becomes 5.
        only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
        escapeFreq >>= 1;
      } while (escapeFreq > 1);
      alloc.freeUnits(array, (oldCount + 1) >> 1);
      foundState = oneState(context);
      storeState(foundState, only);
      return;
    }
  }
  // The escape share is halved, rounding up: 5 becomes 3.
  escapeFreq -= escapeFreq >> 1;
  setSummFreq(context, total + static_cast<uint32_t>(escapeFreq));
  uint32_t oldUnits = (oldCount + 1) >> 1;
  uint32_t newUnits = (numStats(context) + 1) >> 1;
  // Five states in 3 units shrunk to 3 states need 2 units; 4 down to 3 keeps 2 and is not moved.
  if (oldUnits != newUnits) setStats(context, alloc.shrinkUnits(array, oldUnits, newUnits));
  foundState = stats(context);
}

// ---- The update after a byte

uint32_t PpmModel::createSuccessors(bool skipFound, uint32_t suffixState) {
  uint32_t context = minContext;
  // upBranch is a text position; the byte there is the symbol each new context starts with.
  uint32_t upBranch = successor(foundState);
  uint8_t wanted = symbol(foundState);
  uint32_t path[ppmMaxOrder];
  uint32_t pathLength = 0;
  bool walk = true;
  if (!skipFound) {
    path[pathLength++] = foundState;
    // At the root there is no shorter context to walk.
    if (suffix(context) == 0) walk = false;
  }
  // Along the suffixes while their state of this symbol leads to the same
  // text position: those states get new contexts. The first that leads
  // elsewhere gives the base the new contexts hang from.
  if (walk) {
    uint32_t state = suffixState;
    for (;;) {
      context = suffix(context);
      if (!alloc.inBlock(context, ppmUnitSize) || context == 0) return 0;
      // Only the first turn can use suffixState from updateModel; later turns look the symbol up.
      if (state == 0) {
        if (numStats(context) != 1) {
          state = findSymbol(context, wanted);
          if (state == 0) return 0;
        } else {
          state = oneState(context);
        }
      }
      if (successor(state) != upBranch) {
        context = successor(state);
        break;
      }
      // Bounds the path array against a damaged suffix chain.
      if (pathLength == ppmMaxOrder) return 0;
      path[pathLength++] = state;
      state = 0;
      if (suffix(context) == 0) break;
    }
  }
  // Nothing to build: the base itself is the result.
  if (pathLength == 0) return context;

  if (!alloc.inBlock(upBranch, 1) || !alloc.inBlock(context, ppmUnitSize)) return 0;
  PpmState up = {alloc.byteAt(upBranch), 0, upBranch + 1};
  if (numStats(context) != 1) {
    if (context <= alloc.textPos) return 0;
    uint32_t state = findSymbol(context, up.symbol);
    if (state == 0) return 0;
    // Frequencies less one per state: cf = 10, s0 = 4 gives 2cf > s0 and 1 + 31 / 8 = 4; cf = 1,
    // s0 = 4 gives 1 + (5 > 4) = 2.
    uint32_t cf = freq(state) - 1u;
    uint32_t s0 = summFreq(context) - numStats(context) - cf;
    if (s0 == 0) return 0;
    up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
  } else {
    up.freq = freq(oneState(context));
  }
  // The path holds the longest contexts' states first; building from its end hangs each new
  // context from the one built before, and the last built, the longest, is returned.
  do {
    uint32_t child = alloc.allocContext();
    if (child == 0) return 0;
    setNumStats(child, 1);
    storeState(oneState(child), up);
    setSuffix(child, context);
    setSuccessor(path[--pathLength], child);
    context = child;
  } while (pathLength != 0);
  return context;
}

void PpmModel::updateModel() {
  // A copy: the fields read later must not see the updates below.
  PpmState found = loadState(foundState);
  uint32_t suffixState = 0;
  uint32_t shorter = suffix(minContext);

  // The symbol gains in the next shorter context too.
  if (found.freq < ppmMaxFreq / 4 && shorter != 0) {
    if (!alloc.inBlock(shorter, ppmUnitSize)) return restartAfterFailure();
    if (numStats(shorter) != 1) {
      suffixState = stats(shorter);
      if (!alloc.inBlock(suffixState, ppmStateSize)) return restartAfterFailure();
      if (symbol(suffixState) != found.symbol) {
        suffixState = findSymbol(shorter, found.symbol);
        if (suffixState == 0) return restartAfterFailure();
        // findSymbol cannot return the first state here (it was checked above), so a predecessor
        // exists.
        if (freq(suffixState) >= freq(suffixState - ppmStateSize)) {
          swapStates(suffixState, suffixState - ppmStateSize);
          suffixState -= ppmStateSize;
        }
      }
      if (freq(suffixState) < ppmMaxFreq - 9) {
        setFreq(suffixState, freq(suffixState) + 2);
        setSummFreq(shorter, summFreq(shorter) + 2);
      }
    } else {
      suffixState = oneState(shorter);
      if (freq(suffixState) < 32) setFreq(suffixState, freq(suffixState) + 1);
    }
  }

  // At the full order the found state's successor is built directly from the text.
  if (orderFall == 0) {
    uint32_t next = createSuccessors(true, suffixState);
    if (next == 0) return restartAfterFailure();
    setSuccessor(foundState, next);
    minContext = maxContext = next;
    return;
  }

  alloc.setByte(alloc.textPos++, found.symbol);
  uint32_t newSuccessor = alloc.textPos;
  // The text area has reached the units: memory is out.
  if (alloc.textPos >= alloc.fakeUnitsStart) return restartAfterFailure();

  if (found.successor != 0) {
    // A successor at or below textPos is a text position, not yet a context.
    if (found.successor <= alloc.textPos) {
      found.successor = createSuccessors(false, suffixState);
      if (found.successor == 0) return restartAfterFailure();
    }
    if (--orderFall == 0) {
      newSuccessor = found.successor;
      // Moves textPos back over the byte just written.
      if (maxContext != minContext) alloc.textPos--;
    }
  } else {
    setSuccessor(foundState, newSuccessor);
    // Not a successor: the model stays at minContext, taken at the end.
    found.successor = minContext;
  }

  // Every context that escaped gets the symbol as a new state. The block's
  // address is held in a local: a store into the block could otherwise be
  // taken to change it, and it would be read again after each one.
  uint8_t* const heap = alloc.base;
  uint32_t minCount = numStats(minContext);
  // Like cf and s0 in createSuccessors: sums less one per state, without the found symbol.
  uint32_t s0 = summFreq(minContext) - minCount - (found.freq - 1u);
  uint32_t steps = 0;
  // The next context is the suffix, read at record offset 8.
  for (uint32_t context = maxContext; context != minContext; context = load32At(heap + context + 8)) {
    // 2 * ppmMaxOrder steps bound a damaged, cyclic suffix chain.
    if (context == 0 || !alloc.inBlock(context, ppmUnitSize) || ++steps > 2 * ppmMaxOrder) {
      return restartAfterFailure();
    }
    uint8_t* record = heap + context;
    uint32_t count = load16At(record);
    uint32_t array;
    uint32_t sum;
    if (count != 1) {
      array = load32At(record + 4);
      if (count >= 256 || !alloc.inBlock(array, count * ppmStateSize)) return restartAfterFailure();
      // An even count fills its units exactly, so one more unit is needed.
      if ((count & 1) == 0) {
        array = alloc.expandUnits(array, count >> 1);
        if (array == 0) return restartAfterFailure();
        store32At(record + 4, array);
      }
      sum = load16At(record + 2);
      // count 2, minCount 10, sum 12: 4 < 10 adds 1, 8 <= 10 and 12 <= 16 add 2, giving 15.
      sum += (2 * count < minCount) + 2 * ((4 * count <= minCount) & (sum <= 8 * count));
    } else {
      array = alloc.allocUnits(1);
      if (array == 0) return restartAfterFailure();
      PpmState only = loadState(oneState(context));
      // Doubled below 30; otherwise 120.
      only.freq = static_cast<uint8_t>(only.freq < ppmMaxFreq / 4 - 1 ? only.freq * 2 : ppmMaxFreq - 4);
      storeState(array, only);
      store32At(record + 4, array);
      sum = only.freq + initEsc + (minCount > 3);
    }
    sum = static_cast<uint16_t>(sum);  // summFreq is a 16-bit field
    // found.freq 2, sum 10, s0 20: cf = 64, sf = 30, and 64 < 180 gives 1 + 1 + 0 = 2, with sum
    // raised by 3.
    uint32_t cf = 2 * found.freq * (sum + 6);
    uint32_t sf = s0 + sum;
    uint32_t newFreq;
    if (cf < 6 * sf) {
      newFreq = 1 + (cf > sf) + (cf >= 4 * sf);
      sum += 3;
    } else {
      newFreq = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      sum += newFreq;
    }
    store16At(record + 2, sum);
    // The new state goes after the last one, at index count.
    uint8_t* added = heap + array + count * ppmStateSize;
    added[0] = found.symbol;
    added[1] = static_cast<uint8_t>(newFreq);
    store32At(added + 2, newSuccessor);
    store16At(record, count + 1);
  }
  maxContext = minContext = found.successor;
}

}  // namespace vek
