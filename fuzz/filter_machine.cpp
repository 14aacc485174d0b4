// Fuzz target: the filter machine on raw bytecode. The program is parsed
// and run on a fixed memory image, as the decoder runs a filter on a window
// block, and its output range is read back as the write-out reads it.
//
// Input layout:
//   bytes 0-2    block length (18 bits, cut to the data area)
//   bytes 3-14   R0, R1, R2 (little-endian)
//   byte 15      bit 0: run the program a second time (a later invocation of
//                the same definition); bit 1: take the packer's E8 program,
//                bit 2: its E8E9 program, instead of the bytes (the standard
//                filters, which run natively)
//   the rest     the bytecode
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "pack/filter_code.h"
#include "unpack/filter_machine.h"

namespace {

constexpr size_t headerSize = 16;
constexpr uint32_t dataAreaSize = vek::filterGlobalAddress;

uint32_t get32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

// The block the program filters: the same bytes for every input, with the
// call and jump opcodes the standard filters look for scattered through it.
const std::vector<uint8_t>& fixedImage() {
  static std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes(dataAreaSize);
    uint32_t state = 0x2545F491;
    for (uint8_t& byte : bytes) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(state >> 16);
      if ((state >> 8 & 15) == 0) byte = 0xE8;
      if ((state >> 8 & 31) == 1) byte = 0xE9;
    }
    return bytes;
  }();
  return image;
}

std::vector<uint8_t>& outputCopy() {
  static std::vector<uint8_t> output(vek::filterMemorySize);
  return output;
}

void runOnce(vek::FilterMachine& machine, vek::FilterDefinition& definition, uint32_t blockLength,
             const uint32_t* registers) {
  machine.setMachineMemory(0, fixedImage().data(), blockLength);
  uint8_t global[vek::filterFixedGlobalSize] = {};
  vek::FilterInvocation invocation{};
  invocation.blockStart = 0;
  invocation.blockLength = blockLength;
  invocation.execCount = definition.execCount;
  for (int i = 0; i < 3; i++) invocation.initRegisters[i] = registers[i];
  invocation.initRegisters[3] = vek::filterGlobalAddress;
  invocation.initRegisters[4] = blockLength;
  invocation.initRegisters[5] = definition.execCount;
  for (int i = 0; i < 7; i++) memcpy(global + 4 * i, &invocation.initRegisters[i], 4);
  memcpy(global + vek::globalBlockLength, &blockLength, 4);
  memcpy(global + vek::globalExecCount, &definition.execCount, 4);
  invocation.globalData = global;
  invocation.globalSize = sizeof global;
  invocation.definition = &definition;
  machine.executeProgram(&invocation);
  // The write-out copies the output range from the machine's memory.
  memcpy(outputCopy().data(), machine.memory + invocation.outputStart, invocation.outputLength);
  definition.execCount++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < headerSize) return 0;
  uint32_t blockLength = (data[0] | data[1] << 8 | data[2] << 16) & vek::filterMemoryMask;
  if (blockLength > dataAreaSize) blockLength = dataAreaSize;
  const uint32_t registers[3] = {get32(data + 3), get32(data + 7), get32(data + 11)};
  const uint8_t options = data[15];

  const uint8_t* code = data + headerSize;
  size_t codeLength = size - headerSize;
  if ((options & 6) != 0) {
    const std::vector<uint8_t>& standard =
        vek::pack::standardFilterCode((options & 4) != 0 ? vek::pack::PackFilter::e8e9 : vek::pack::PackFilter::e8);
    code = standard.data();
    codeLength = standard.size();
  }
  // A definition's code is at most 0xFFFF bytes.
  if (codeLength > 0xFFFF) codeLength = 0xFFFF;

  vekfuzz::beginEngineRun();
  // What lives from one input to the next is made outside the guarded run.
  static vek::FilterMachine machine;
  if (!machine.hasMemory()) machine.createMemory();
  outputCopy();
  fixedImage();
  // What earlier inputs left in memory must not change this one's run.
  memset(machine.memory, 0, vek::filterMemorySize + vek::filterMemorySlack);
  vekfuzz::runGuarded([&] {
    vek::FilterDefinition definition{};
    vek::FilterMachine::prepareProgram(code, static_cast<uint32_t>(codeLength), &definition.program);
    runOnce(machine, definition, blockLength, registers);
    if ((options & 1) != 0) runOnce(machine, definition, blockLength, registers);
  });
  return 0;
}
