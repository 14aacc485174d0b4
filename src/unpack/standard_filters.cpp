// The seven standard filters, run natively instead of interpreted: the
// bytecode is only fingerprinted (CRC-32 and length), and the native code
// gives the results the bytecode would.
//
// Every filter works on the machine's memory: the block at 0, its length N
// in R4. In-place filters (E8, E8E9, Itanium) leave the output at 0; the
// others write it at N and set the output start in the global area. Limits
// keep every access inside the memory whatever the registers say.
#include "crypt/crc32.h"
#include "unpack/audio_predictor.h"
#include "unpack/filter_machine.h"

namespace vek {

namespace {

struct StandardFilterPrint {
  uint32_t length;
  uint32_t crc;
  StandardFilter kind;
};

// Searched in this order.
constexpr StandardFilterPrint standardFilterPrints[] = {
    {53, 0xAD576887, StandardFilter::e8},      {57, 0x3CD7E57E, StandardFilter::e8e9},
    {120, 0x3769893F, StandardFilter::itanium}, {29, 0x0E06077D, StandardFilter::delta},
    {149, 0x1C2C5DC8, StandardFilter::rgb},     {216, 0xBC85E701, StandardFilter::audio},
    {40, 0x46B9C560, StandardFilter::upcase},
};

// In-place filters leave blocks of this size or more alone.
constexpr uint32_t inPlaceLimit = filterGlobalAddress;
// Filters writing their output behind the block need room for both halves.
constexpr uint32_t splitLimit = filterGlobalAddress / 2;
// Call and jump operands are rewritten within this range of addresses.
constexpr int32_t e8AddressRange = 0x1000000;

void setOutputStart(FilterMachine* machine, uint32_t start) {
  machine->write32(filterGlobalAddress + globalOutputStart, start);
}

void runE8(FilterMachine* machine, uint32_t length, bool alsoE9) {
  if (length >= inPlaceLimit || length <= 4) return;
  uint8_t* data = machine->memory;
  uint32_t offsetBase = machine->registers[6];
  for (uint32_t i = 0; i < length - 4;) {
    uint8_t opcode = data[i++];
    if (opcode != 0xE8 && !(alsoE9 && opcode == 0xE9)) continue;
    int32_t pos = static_cast<int32_t>(i + offsetBase);
    int32_t operand = static_cast<int32_t>(machine->read32(i));
    if (operand < 0) {
      if (static_cast<int32_t>(static_cast<uint32_t>(operand) + static_cast<uint32_t>(pos)) >= 0) {
        machine->write32(i, static_cast<uint32_t>(operand) + e8AddressRange);
      }
    } else if (operand < e8AddressRange) {
      machine->write32(i, static_cast<uint32_t>(operand) - static_cast<uint32_t>(pos));
    }
    i += 4;
  }
}

// A field of count bits at bit position within a bundle, read through the
// 32-bit little-endian word at its byte (fields never span more than that).
uint32_t bundleField(const FilterMachine* machine, uint32_t bundle, uint32_t position, uint32_t count) {
  return (machine->read32(bundle + position / 8) >> (position % 8)) & ((1u << count) - 1);
}

void setBundleField(FilterMachine* machine, uint32_t bundle, uint32_t position, uint32_t count, uint32_t value) {
  uint32_t address = bundle + position / 8;
  uint32_t shift = position % 8;
  uint32_t mask = ((1u << count) - 1) << shift;
  machine->write32(address, (machine->read32(address) & ~mask) | ((value << shift) & mask));
}

void runItanium(FilterMachine* machine, uint32_t length) {
  if (length >= inPlaceLimit || length <= 21) return;
  // Which of a bundle's three slots hold branches, by template (low 5 bits
  // of the bundle, minus 16).
  static const uint8_t branchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  uint32_t bundleNumber = machine->registers[6] >> 4;
  for (uint32_t i = 0; i < length - 21; i += 16, bundleNumber++) {
    int32_t kind = (machine->memory[i] & 0x1F) - 16;
    if (kind < 0) continue;
    uint32_t slots = branchSlots[kind];
    for (uint32_t slot = 0; slot < 3; slot++) {
      if ((slots & (1u << slot)) == 0) continue;
      uint32_t position = 41 * slot + 5;
      if (bundleField(machine, i, position + 37, 4) != 5) continue;
      uint32_t target = bundleField(machine, i, position + 13, 20);
      setBundleField(machine, i, position + 13, 20, (target - bundleNumber) & 0xFFFFF);
    }
  }
}

void runDelta(FilterMachine* machine, uint32_t length) {
  setOutputStart(machine, length);
  if (length >= splitLimit) return;
  uint8_t* data = machine->memory;
  uint32_t channels = machine->registers[0];
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < channels && channel < length; channel++) {
    uint8_t previous = 0;
    // 64-bit steps: a channel count near 2^32 must not wrap back into the block.
    for (uint64_t j = length + channel; j < 2 * length; j += channels) {
      previous = static_cast<uint8_t>(previous - data[source++]);
      data[j] = previous;
    }
  }
}

int32_t absolute(int32_t value) { return value < 0 ? -value : value; }

void runRgb(FilterMachine* machine, uint32_t length) {
  setOutputStart(machine, length);
  if (length >= splitLimit) return;
  uint8_t* data = machine->memory;
  uint8_t* out = data + length;
  uint32_t width = machine->registers[0];
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < 3; channel++) {
    uint32_t previous = 0;
    for (uint32_t i = channel; i < length; i += 3) {
      uint32_t prediction = previous;
      if (i >= width) {
        // i - width + 3 stays below length + 3: inside the memory for any
        // width, even one below 3 that looks ahead of i.
        int32_t up = out[i - width + 3];
        int32_t upLeft = out[i - width];
        int32_t guess = static_cast<int32_t>(previous) + up - upLeft;
        int32_t pa = absolute(guess - static_cast<int32_t>(previous));
        int32_t pb = absolute(guess - up);
        int32_t pc = absolute(guess - upLeft);
        if (pa <= pb && pa <= pc) {
          prediction = previous;
        } else if (pb <= pc) {
          prediction = static_cast<uint32_t>(up);
        } else {
          prediction = static_cast<uint32_t>(upLeft);
        }
      }
      previous = (prediction - data[source++]) & 0xFF;
      out[i] = static_cast<uint8_t>(previous);
    }
  }
  for (uint64_t i = machine->registers[1]; i + 2 < length; i += 3) {
    uint8_t green = out[i + 1];
    out[i] = static_cast<uint8_t>(out[i] + green);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + green);
  }
}

void runAudio(FilterMachine* machine, uint32_t length) {
  setOutputStart(machine, length);
  if (length >= splitLimit) return;
  uint8_t* data = machine->memory;
  uint8_t* out = data + length;
  uint32_t channels = machine->registers[0];
  uint32_t source = 0;
  for (uint32_t channel = 0; channel < channels && channel < length; channel++) {
    AudioPredictor predictor;
    for (uint64_t i = channel; i < length; i += channels) {
      const uint8_t residue = data[source++];
      out[i] = static_cast<uint8_t>(predictor.predict() - residue);
      predictor.update(out[i], residue);
    }
  }
}

void runUpcase(FilterMachine* machine, uint32_t length) {
  setOutputStart(machine, length);
  if (length >= splitLimit) return;
  uint8_t* data = machine->memory;
  uint32_t written = length;
  for (uint32_t read = 0; read < length;) {
    uint8_t byte = data[read++];
    if (byte == 2) {
      uint8_t next = data[read++];
      if (next != 2) byte = static_cast<uint8_t>(next - 32);
    }
    data[written++] = byte;
  }
  machine->write32(filterGlobalAddress + globalBlockLength, written - length);
}

}  // namespace

bool standardFilterRecognition = true;

StandardFilter findStandardFilter(const uint8_t* code, uint32_t length) {
  if (!standardFilterRecognition) return StandardFilter::none;
  uint32_t crc = crc32Of(code, length);
  for (const StandardFilterPrint& print : standardFilterPrints) {
    if (print.length == length && print.crc == crc) return print.kind;
  }
  return isRipRelativeProgram(code, length) ? StandardFilter::x64 : StandardFilter::none;
}

void runStandardFilter(FilterMachine* machine, StandardFilter kind) {
  uint32_t length = machine->registers[4];
  switch (kind) {
    case StandardFilter::e8: runE8(machine, length, false); break;
    case StandardFilter::e8e9: runE8(machine, length, true); break;
    case StandardFilter::itanium: runItanium(machine, length); break;
    case StandardFilter::delta: runDelta(machine, length); break;
    case StandardFilter::rgb: runRgb(machine, length); break;
    case StandardFilter::audio: runAudio(machine, length); break;
    case StandardFilter::upcase: runUpcase(machine, length); break;
    case StandardFilter::x64: runRipRelativeFilter(machine); break;
    default: break;
  }
}

}  // namespace vek
