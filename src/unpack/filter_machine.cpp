// The filter machine's memory and its interpreter.
//
// Flag rules: every flag-setting command replaces all flags. Byte-mode
// commands read their operands as zero-extended bytes, compute and set flags
// on the 32-bit result, and store only its low byte; so a byte ADD of 0xFF
// and 1 stores 0 and sets no flag.
#include <string.h>

#include "common/growable_array.h"
#include "platform/platform.h"
#include "unpack/filter_machine.h"

namespace vek {

namespace {

inline uint32_t zeroOrSign(uint32_t result) { return result == 0 ? flagZero : (result & flagSign); }

}  // namespace

void FilterMachine::createMemory() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(platform::allocate(filterMemorySize + filterMemorySlack));
  if (memory == nullptr) reportOutOfMemory();
  // Programs may read memory nobody wrote; let them see zeros, not old heap.
  memset(memory, 0, filterMemorySize + filterMemorySlack);
}

void FilterMachine::destroyMachine() {
  platform::release(memory);
  memory = nullptr;
}

uint32_t FilterMachine::read32(uint32_t address) const {
  const uint8_t* at = memory + (address & filterMemoryMask);
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

void FilterMachine::write32(uint32_t address, uint32_t value) {
  uint8_t* at = memory + (address & filterMemoryMask);
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void FilterMachine::setMachineMemory(uint32_t position, const uint8_t* bytes, uint32_t count) {
  // An empty block may come without a buffer at all (nullptr), which
  // memmove must not be given even for zero bytes.
  if (count == 0 || position >= filterMemorySize || bytes == memory + position) return;
  uint32_t room = filterMemorySize - position;
  if (count > room) count = room;
  // A chained filter's input is the previous output, already in memory.
  memmove(memory + position, bytes, count);
}

void FilterMachine::executeProgram(FilterInvocation* invocation) {
  memcpy(registers, invocation->initRegisters, sizeof invocation->initRegisters);
  registers[7] = filterMemorySize;
  registers[noRegister] = 0;
  flags = 0;

  uint32_t globalSize = invocation->globalSize < filterGlobalAreaSize ? invocation->globalSize : filterGlobalAreaSize;
  memcpy(memory + filterGlobalAddress, invocation->globalData, globalSize);
  FilterProgram* program = &invocation->definition->program;
  size_t staticSize = program->staticData.size();
  if (staticSize > 0 && staticSize < filterGlobalAreaSize) {
    uint32_t room = filterGlobalAreaSize - globalSize;
    uint32_t count = staticSize < room ? static_cast<uint32_t>(staticSize) : room;
    memcpy(memory + filterGlobalAddress + globalSize, program->staticData.data(), count);
  }

  if (!run(program)) {
    // The filter is broken: later invocations of it leave their blocks alone.
    FilterCommand& first = program->commands[0];
    first = FilterCommand{};
    first.opcode = opRet;
  }

  uint32_t start = read32(filterGlobalAddress + globalOutputStart) & filterMemoryMask;
  uint32_t length = read32(filterGlobalAddress + globalBlockLength) & filterMemoryMask;
  if (start + length >= filterMemorySize) start = length = 0;
  invocation->outputStart = start;
  invocation->outputLength = length;
}

bool FilterMachine::run(FilterProgram* program) {
  FilterCommand* const commands = program->commands.data();
  const uint32_t count = static_cast<uint32_t>(program->commands.size());
  uint32_t* const r = registers;
  uint8_t* const mem = memory;
  int32_t budget = static_cast<int32_t>(filterInstructionBudget);
  uint32_t ip = 0;

  auto address = [r](const FilterOperand& op) { return (r[op.reg] + op.base) & filterMemoryMask; };
  auto get32 = [&](const FilterOperand& op) -> uint32_t {
    switch (op.kind) {
      case OperandKind::reg: return r[op.reg];
      case OperandKind::memory: return read32(address(op));
      default: return op.value;
    }
  };
  auto getByte = [&](const FilterOperand& op) -> uint32_t {
    switch (op.kind) {
      case OperandKind::reg: return r[op.reg] & 0xFF;
      case OperandKind::memory: return mem[address(op)];
      default: return op.value & 0xFF;
    }
  };
  auto set32 = [&](FilterOperand& op, uint32_t value) {
    switch (op.kind) {
      case OperandKind::reg: r[op.reg] = value; break;
      case OperandKind::memory: write32(address(op), value); break;
      default: op.value = value; break;
    }
  };
  auto setByte = [&](FilterOperand& op, uint32_t value) {
    switch (op.kind) {
      case OperandKind::reg: r[op.reg] = (r[op.reg] & ~0xFFu) | (value & 0xFF); break;
      case OperandKind::memory: mem[address(op)] = static_cast<uint8_t>(value); break;
      default: op.value = (op.value & ~0xFFu) | (value & 0xFF); break;
    }
  };
  auto push = [&](uint32_t value) {
    r[7] -= 4;
    write32(r[7], value);
  };

  for (;;) {
    if (ip >= count) return true;
    FilterCommand& command = commands[ip];
    FilterOperand& a = command.first;
    FilterOperand& b = command.second;
    const bool byteMode = command.byteMode;
    auto get = [&](const FilterOperand& op) { return byteMode ? getByte(op) : get32(op); };
    auto set = [&](FilterOperand& op, uint32_t value) {
      if (byteMode) {
        setByte(op, value);
      } else {
        set32(op, value);
      }
    };

    bool taken = false;
    uint32_t target = 0;
    switch (command.opcode) {
      case opMov: set(a, get(b)); break;
      case opCmp: {
        uint32_t x = get(a), result = x - get(b);
        flags = result == 0 ? flagZero : (result > x ? flagCarry : 0) | (result & flagSign);
        break;
      }
      case opAdd: {
        uint32_t x = get(a), result = x + get(b);
        flags = result == 0 ? flagZero : (result < x ? flagCarry : 0) | (result & flagSign);
        set(a, result);
        break;
      }
      case opSub: {
        uint32_t x = get(a), result = x - get(b);
        flags = result == 0 ? flagZero : (result > x ? flagCarry : 0) | (result & flagSign);
        set(a, result);
        break;
      }
      case opAdc: {
        uint32_t carry = flags & flagCarry;
        uint32_t x = get(a), result = x + get(b) + carry;
        flags = result == 0 ? flagZero : (result < x || (result == x && carry != 0) ? flagCarry : 0) | (result & flagSign);
        set(a, result);
        break;
      }
      case opSbb: {
        uint32_t carry = flags & flagCarry;
        uint32_t x = get(a), result = x - get(b) - carry;
        flags = result == 0 ? flagZero : (result > x || (result == x && carry != 0) ? flagCarry : 0) | (result & flagSign);
        set(a, result);
        break;
      }
      case opInc: {
        uint32_t result = get(a) + 1;
        flags = zeroOrSign(result);
        set(a, result);
        break;
      }
      case opDec: {
        uint32_t result = get(a) - 1;
        flags = zeroOrSign(result);
        set(a, result);
        break;
      }
      case opXor: {
        uint32_t result = get(a) ^ get(b);
        flags = zeroOrSign(result);
        set(a, result);
        break;
      }
      case opAnd: {
        uint32_t result = get(a) & get(b);
        flags = zeroOrSign(result);
        set(a, result);
        break;
      }
      case opOr: {
        uint32_t result = get(a) | get(b);
        flags = zeroOrSign(result);
        set(a, result);
        break;
      }
      case opTest: flags = zeroOrSign(get(a) & get(b)); break;
      case opNeg: {
        uint32_t result = 0 - get(a);
        flags = result == 0 ? flagZero : flagCarry | (result & flagSign);
        set(a, result);
        break;
      }
      case opShl: {
        uint32_t x = get(a), shift = get(b);
        uint32_t result = x << (shift & 31);
        flags = ((x << ((shift - 1) & 31)) >> 31) | zeroOrSign(result);
        set(a, result);
        break;
      }
      case opShr: {
        uint32_t x = get(a), shift = get(b);
        uint32_t result = x >> (shift & 31);
        flags = ((x >> ((shift - 1) & 31)) & flagCarry) | zeroOrSign(result);
        set(a, result);
        break;
      }
      case opSar: {
        uint32_t x = get(a), shift = get(b);
        uint32_t result = static_cast<uint32_t>(static_cast<int32_t>(x) >> (shift & 31));
        flags = ((x >> ((shift - 1) & 31)) & flagCarry) | zeroOrSign(result);
        set(a, result);
        break;
      }
      case opNot: set(a, ~get(a)); break;
      case opMovzx: set32(a, getByte(b)); break;
      case opMovsx: set32(a, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(getByte(b))))); break;
      case opXchg: {
        uint32_t x = get(a);
        set(a, get(b));
        set(b, x);
        break;
      }
      case opMul: set(a, get(a) * get(b)); break;
      case opDiv: {
        uint32_t divisor = get(b);
        if (divisor != 0) set(a, get(a) / divisor);
        break;
      }
      case opJmp: taken = true; break;
      case opJz: taken = (flags & flagZero) != 0; break;
      case opJnz: taken = (flags & flagZero) == 0; break;
      case opJs: taken = (flags & flagSign) != 0; break;
      case opJns: taken = (flags & flagSign) == 0; break;
      case opJb: taken = (flags & flagCarry) != 0; break;
      case opJbe: taken = (flags & (flagCarry | flagZero)) != 0; break;
      case opJa: taken = (flags & (flagCarry | flagZero)) == 0; break;
      case opJae: taken = (flags & flagCarry) == 0; break;
      case opPush: push(get32(a)); break;
      case opPop:
        set32(a, read32(r[7]));
        r[7] += 4;
        break;
      case opCall:
        push(ip + 1);
        taken = true;
        break;
      case opRet:
        if (r[7] >= filterMemorySize) return true;
        target = read32(r[7]);
        r[7] += 4;
        taken = true;
        break;
      case opPusha:
        for (uint32_t i = 0; i < 8; i++) write32(r[7] - 4 * (i + 1), r[i]);
        r[7] -= 32;
        break;
      case opPopa: {
        uint32_t stack = r[7];
        for (uint32_t i = 0; i < 8; i++) r[7 - i] = read32(stack + 4 * i);
        break;
      }
      case opPushf: push(flags); break;
      case opPopf:
        flags = read32(r[7]);
        r[7] += 4;
        break;
      case opStandardFilter: runStandardFilter(this, static_cast<StandardFilter>(a.value)); break;
      default: break;  // NOP
    }

    if (!taken) {
      ip++;
      budget--;
      continue;
    }
    if (command.opcode != opRet) target = get32(a);
    // A target outside the program ends the run as its end would.
    if (target >= count) return true;
    if (--budget <= 0) return false;
    ip = target;
  }
}

}  // namespace vek
