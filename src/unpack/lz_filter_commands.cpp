// Filter commands: reading a command's bytes from the packed data, parsing
// them into a filter definition and a pending invocation, and the life of
// the filter lists.
//
// A command's first byte F says what follows:
//   0x80  a filter number (0: drop all filters, else number + 1); without
//         it the last number used
//   0x40  the block start is 258 further than sent
//   0x20  a block length; without it the filter's last block length
//   0x10  7 bits choosing which of R0-R6 get a starting value
//   0x08  extra bytes for the global area
//   0x07  the command's byte count (below)
// and a filter seen for the first time brings its bytecode.
#include <new>
#include <string.h>

#include "platform/platform.h"
#include "unpack/filter_bits.h"
#include "unpack/lz_decoder.h"

namespace vek {

namespace {

constexpr uint32_t commandHasNumber = 0x80;
constexpr uint32_t commandStartsFurther = 0x40;
constexpr uint32_t commandHasLength = 0x20;
constexpr uint32_t commandHasRegisters = 0x10;
constexpr uint32_t commandHasGlobalData = 0x08;
constexpr uint32_t blockStartExtra = 258;
// Bytecode and extra global data are each below 64 KB.
constexpr uint32_t maxCodeLength = 0xFFFF;

// Command bytes from the LZ bit stream, refilling the input as they go.
class LzCommandBytes final : public FilterByteSource {
 public:
  explicit LzCommandBytes(BitInput* input) : input_(input) {}
  int32_t nextByte() override {
    if (input_->inPos >= input_->readEnd - 1 && !input_->fillInput()) return -1;
    return static_cast<int32_t>(input_->readBits(8));
  }

 private:
  BitInput* input_;
};

void freeInvocation(FilterInvocation* invocation) {
  if (invocation == nullptr) return;
  platform::release(invocation->globalData);
  platform::release(invocation);
}

void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void* allocateOrFail(size_t size) {
  void* block = platform::allocate(size);
  if (block == nullptr) reportOutOfMemory();
  memset(block, 0, size);
  return block;
}

}  // namespace

// One allocation holds a command and, behind it, the bytecode it carries.
uint8_t* LzDecoder::commandBuffer() {
  if (commandBuffer_ == nullptr) {
    commandBuffer_ = static_cast<uint8_t*>(allocateOrFail(2 * static_cast<size_t>(filterCommandCapacity)));
  }
  return commandBuffer_;
}

bool LzDecoder::readLzFilterCommand() {
  uint32_t firstByte = input.readBits(8);
  LzCommandBytes source(&input);
  return readFilterCommand(firstByte, &source);
}

bool LzDecoder::readFilterCommand(uint32_t firstByte, FilterByteSource* source) {
  // The byte count: 1-6 in F itself, else one more byte (+ 7) or two (high first).
  uint32_t length = (firstByte & 7) + 1;
  if (length == 7) {
    int32_t extra = source->nextByte();
    if (extra < 0) return false;
    length = static_cast<uint32_t>(extra) + 7;
  } else if (length == 8) {
    int32_t high = source->nextByte();
    int32_t low = source->nextByte();
    if (high < 0 || low < 0) return false;
    length = static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(low);
  }
  static_assert(filterCommandCapacity >= 0xFFFF, "the buffer holds the longest command");
  uint8_t* command = commandBuffer();
  for (uint32_t i = 0; i < length; i++) {
    int32_t byte = source->nextByte();
    if (byte < 0) return false;
    command[i] = static_cast<uint8_t>(byte);
  }
  filterCommandsRead++;
  return addFilterCommand(firstByte, command, length);
}

bool LzDecoder::addFilterCommand(uint32_t firstByte, const uint8_t* bytes, uint32_t length) {
  machine.createMemory();
  FilterBits bits(bytes, length);

  uint32_t number = lastFilterNumber;
  if ((firstByte & commandHasNumber) != 0) {
    number = readFilterNumber(bits);
    if (number == 0) {
      dropAllFilters();
    } else {
      number--;
    }
  }
  if (number > definedFilters.size() || number > lastBlockLengths.size()) return false;

  size_t pendingCount = 0;
  for (size_t i = 0; i < pendingFilters.size(); i++) pendingCount += pendingFilters[i] != nullptr ? 1 : 0;
  if (pendingCount >= maxPendingFilters) return false;

  lastFilterNumber = number;
  bool isNew = number == definedFilters.size();
  FilterDefinition* definition;
  if (isNew) {
    definition = new (allocateOrFail(sizeof(FilterDefinition))) FilterDefinition();
    definedFilters.push(definition);
    lastBlockLengths.push(0);
  } else {
    definition = definedFilters[number];
    definition->execCount++;
  }

  FilterInvocation invocation = {};
  invocation.definition = definition;
  invocation.execCount = definition->execCount;

  uint32_t startOffset = readFilterNumber(bits);
  if ((firstByte & commandStartsFurther) != 0) startOffset += blockStartExtra;
  invocation.blockStart = (startOffset + writePos) & lzWindowMask;
  // A start at or past the data not yet written lies in the window's next round.
  invocation.nextWindow = flushedPos != writePos && startOffset >= ((flushedPos - writePos) & lzWindowMask);

  invocation.blockLength = (firstByte & commandHasLength) != 0 ? readFilterNumber(bits) : lastBlockLengths[number];
  lastBlockLengths[number] = invocation.blockLength;

  uint32_t* registers = invocation.initRegisters;
  registers[3] = filterGlobalAddress;
  registers[4] = invocation.blockLength;
  registers[5] = invocation.execCount;
  if ((firstByte & commandHasRegisters) != 0) {
    uint32_t chosen = bits.readBits(7);
    for (uint32_t i = 0; i < 7; i++) {
      if ((chosen & (1u << i)) != 0) registers[i] = readFilterNumber(bits);
    }
  }

  if (isNew) {
    uint32_t codeLength = readFilterNumber(bits);
    bool codeFits = codeLength != 0 && codeLength <= maxCodeLength;
    if (codeFits) {
      uint8_t* code = commandBuffer() + filterCommandCapacity;
      for (uint32_t i = 0; i < codeLength; i++) code[i] = static_cast<uint8_t>(bits.readBits(8));
      codeFits = !bits.overran();
      if (codeFits) FilterMachine::prepareProgram(code, codeLength, &definition->program);
    }
    if (!codeFits) {
      // The definition keeps its number but does nothing when invoked.
      FilterMachine::prepareProgram(nullptr, 0, &definition->program);
      return false;
    }
  }

  // The global area's image: 64 fixed bytes, then the extra data (of which
  // only what fits the area is kept).
  uint32_t extraLength = 0;
  if ((firstByte & commandHasGlobalData) != 0) {
    extraLength = readFilterNumber(bits);
    if (extraLength > maxCodeLength) return false;
  }
  uint32_t keptExtra = extraLength < filterGlobalAreaSize - filterFixedGlobalSize
                           ? extraLength
                           : filterGlobalAreaSize - filterFixedGlobalSize;
  invocation.globalSize = filterFixedGlobalSize + keptExtra;
  uint8_t* global = static_cast<uint8_t*>(allocateOrFail(invocation.globalSize));
  for (uint32_t i = 0; i < 7; i++) put32(global + 4 * i, registers[i]);
  put32(global + globalBlockLength, invocation.blockLength);
  put32(global + globalExecCount, invocation.execCount);
  for (uint32_t i = 0; i < extraLength; i++) {
    uint8_t byte = static_cast<uint8_t>(bits.readBits(8));
    if (i < keptExtra) global[filterFixedGlobalSize + i] = byte;
  }
  invocation.globalData = global;
  // A command that reads past its own bytes is damaged.
  if (bits.overran()) {
    platform::release(global);
    return false;
  }

  // Finished invocations leave holes: close them, keeping the order, and
  // take the first free slot behind the rest.
  size_t used = 0;
  for (size_t i = 0; i < pendingFilters.size(); i++) {
    if (pendingFilters[i] != nullptr) pendingFilters[used++] = pendingFilters[i];
  }
  for (size_t i = used; i < pendingFilters.size(); i++) pendingFilters[i] = nullptr;
  FilterInvocation* stored = static_cast<FilterInvocation*>(allocateOrFail(sizeof(FilterInvocation)));
  *stored = invocation;
  if (used < pendingFilters.size()) {
    pendingFilters[used] = stored;
  } else {
    pendingFilters.push(stored);
  }
  return true;
}

void LzDecoder::dropAllFilters() {
  for (size_t i = 0; i < pendingFilters.size(); i++) freeInvocation(pendingFilters[i]);
  pendingFilters.clear();
  for (size_t i = 0; i < definedFilters.size(); i++) {
    definedFilters[i]->~FilterDefinition();
    platform::release(definedFilters[i]);
  }
  definedFilters.clear();
  lastBlockLengths.clear();
  lastFilterNumber = 0;
}

}  // namespace vek
