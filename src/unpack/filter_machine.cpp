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

  // The operand access is shared by every command (and kept out of line):
  // the interpreter then holds one copy of it instead of one per command.
  auto address = [r](const FilterOperand& op) { return (r[op.reg] + op.base) & filterMemoryMask; };
  auto get32 = [&](const FilterOperand& op) -> uint32_t {
    switch (op.kind) {
      case OperandKind::reg: return r[op.reg];
      case OperandKind::memory: return read32(address(op));
      default: return op.value;
    }
  };
  auto get = [&](const FilterOperand& op, bool byteMode) __attribute__((noinline)) -> uint32_t {
    if (!byteMode) return get32(op);
    switch (op.kind) {
      case OperandKind::reg: return r[op.reg] & 0xFF;
      case OperandKind::memory: return mem[address(op)];
      default: return op.value & 0xFF;
    }
  };
  auto set = [&](FilterOperand& op, bool byteMode, uint32_t value) __attribute__((noinline)) {
    switch (op.kind) {
      case OperandKind::reg:
        r[op.reg] = byteMode ? (r[op.reg] & ~0xFFu) | (value & 0xFF) : value;
        break;
      case OperandKind::memory:
        if (byteMode) {
          mem[address(op)] = static_cast<uint8_t>(value);
        } else {
          write32(address(op), value);
        }
        break;
      default: op.value = byteMode ? (op.value & ~0xFFu) | (value & 0xFF) : value; break;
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

    // Both operands are read up front, once, for every command: reading
    // never changes anything, and one copy of the operand access serves all
    // the commands (the interpreter is small at the cost of a spare read).
    const uint32_t x = get(a, byteMode);
    const uint32_t y = get(b, byteMode);
    uint32_t result = 0;
    bool store = true;  // result goes to the first operand
    bool taken = false;
    uint32_t target = 0;
    switch (command.opcode) {
      case opMov: result = y; break;
      case opCmp:
      case opSub:
        result = x - y;
        flags = result == 0 ? flagZero : (result > x ? flagCarry : 0) | (result & flagSign);
        store = command.opcode == opSub;
        break;
      case opAdd:
        result = x + y;
        flags = result == 0 ? flagZero : (result < x ? flagCarry : 0) | (result & flagSign);
        break;
      case opAdc: {
        uint32_t carry = flags & flagCarry;
        result = x + y + carry;
        flags = result == 0 ? flagZero : (result < x || (result == x && carry != 0) ? flagCarry : 0) | (result & flagSign);
        break;
      }
      case opSbb: {
        uint32_t carry = flags & flagCarry;
        result = x - y - carry;
        flags = result == 0 ? flagZero : (result > x || (result == x && carry != 0) ? flagCarry : 0) | (result & flagSign);
        break;
      }
      case opInc:
        result = x + 1;
        flags = zeroOrSign(result);
        break;
      case opDec:
        result = x - 1;
        flags = zeroOrSign(result);
        break;
      case opXor:
        result = x ^ y;
        flags = zeroOrSign(result);
        break;
      case opAnd:
      case opTest:
        result = x & y;
        flags = zeroOrSign(result);
        store = command.opcode == opAnd;
        break;
      case opOr:
        result = x | y;
        flags = zeroOrSign(result);
        break;
      case opNeg:
        result = 0 - x;
        flags = result == 0 ? flagZero : flagCarry | (result & flagSign);
        break;
      case opShl:
        result = x << (y & 31);
        flags = ((x << ((y - 1) & 31)) >> 31) | zeroOrSign(result);
        break;
      case opShr:
        result = x >> (y & 31);
        flags = ((x >> ((y - 1) & 31)) & flagCarry) | zeroOrSign(result);
        break;
      case opSar:
        result = static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31));
        flags = ((x >> ((y - 1) & 31)) & flagCarry) | zeroOrSign(result);
        break;
      case opNot: result = ~x; break;
      case opMovzx:
        set(a, false, get(b, true));
        store = false;
        break;
      case opMovsx:
        set(a, false, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(get(b, true)))));
        store = false;
        break;
      case opXchg:
        set(a, byteMode, y);
        set(b, byteMode, x);
        store = false;
        break;
      case opMul: result = x * y; break;
      case opDiv:
        store = y != 0;
        if (store) result = x / y;
        break;
      default:
        store = false;
        switch (command.opcode) {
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
            set(a, false, read32(r[7]));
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
        break;
    }
    if (store) set(a, byteMode, result);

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
