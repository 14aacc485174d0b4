// FilterMachine: the small virtual machine that runs the filter programs
// packed data carries, and the records a program is parsed into.
//
// A program arrives as bytecode. prepareProgram parses it once into a
// FilterProgram of fixed FilterCommand records (filter_program.cpp);
// executeProgram runs it on the machine's 256 KB memory for one
// FilterInvocation (filter_machine.cpp). The seven standard filters are
// recognised while parsing and become one command that runs them natively
// (standard_filters.cpp), and so does vekpack's program for x86-64 code,
// recognised by its whole bytecode (rip_relative_filter.cpp).
//
// Memory map (addresses wrap with filterMemoryMask):
//   0x00000-0x3BFFF  data: the block is placed at 0, output goes here too
//   0x3C000-0x3DFFF  global area: 64 fixed bytes, the invocation's extra
//                    data, the program's static data
//   up to 0x3FFFF    stack, growing down from 0x40000 (R7)
//
// Programs come from the archive, so nothing in them is trusted: memory
// addresses are masked, jump targets outside the program end the run, and
// an instruction budget ends endless loops.
#pragma once

#include <stdint.h>

#include "common/growable_array.h"

namespace vek {

constexpr uint32_t filterMemorySize = 0x40000;
constexpr uint32_t filterMemoryMask = filterMemorySize - 1;
// A 32-bit access at the last address reads 3 bytes past the mask's reach.
constexpr uint32_t filterMemorySlack = 4;
constexpr uint32_t filterGlobalAddress = 0x3C000;
constexpr uint32_t filterGlobalAreaSize = 0x2000;
constexpr uint32_t filterFixedGlobalSize = 0x40;
constexpr uint32_t filterInstructionBudget = 25000000;
// A program's code may be up to 0xFFFF bytes, but commands and static data
// are read from its first 32768 bytes only.
constexpr uint32_t filterParsedCodeLimit = 32768;

// Offsets of the fixed global fields from filterGlobalAddress.
constexpr uint32_t globalBlockLength = 0x1C;    // in: block length; out: output length
constexpr uint32_t globalOutputStart = 0x20;    // in: 0; out: output start
constexpr uint32_t globalWrittenLow = 0x24;     // bytes of the file written before the block
constexpr uint32_t globalWrittenHigh = 0x28;
constexpr uint32_t globalExecCount = 0x2C;      // earlier commands naming this filter

// Flags register bits.
constexpr uint32_t flagCarry = 0x1;
constexpr uint32_t flagZero = 0x2;
constexpr uint32_t flagSign = 0x80000000u;

// Opcodes, by their number in the bytecode (a = first operand, b = second).
enum FilterOpcode : uint8_t {
  opMov,     // a = b
  opCmp,     // flags of a - b
  opAdd,     // a += b
  opSub,     // a -= b
  opJz,      // jump to a if ZF
  opJnz,     // ... if not ZF
  opInc,     // a += 1
  opDec,     // a -= 1
  opJmp,     // jump to a
  opXor,     // a ^= b
  opAnd,     // a &= b
  opOr,      // a |= b
  opTest,    // flags of a & b
  opJs,      // jump if SF
  opJns,     // ... if not SF
  opJb,      // ... if CF
  opJbe,     // ... if CF or ZF
  opJa,      // ... if neither CF nor ZF
  opJae,     // ... if not CF
  opPush,    // R7 -= 4, store a there
  opPop,     // a = value at R7, R7 += 4
  opCall,    // push the next index, jump to a
  opRet,     // pop an index and jump there; an empty stack ends the run
  opNot,     // a = ~a, flags kept
  opShl,     // a <<= b
  opShr,     // a >>= b, zeros in
  opSar,     // a >>= b, sign in
  opNeg,     // a = -a
  opPusha,   // push R0-R7 (R0 highest)
  opPopa,    // restore R7-R0 from the stack as PUSHA left it
  opPushf,   // push the flags
  opPopf,    // pop the flags
  opMovzx,   // a = byte b, zero-extended
  opMovsx,   // a = byte b, sign-extended
  opXchg,    // swap a and b
  opMul,     // a *= b (low 32 bits), flags kept
  opDiv,     // a /= b unless b is 0, flags kept
  opAdc,     // a += b + CF
  opSbb,     // a -= b + CF
  opNop,
  opStandardFilter,  // not encodable: a recognised standard filter, run natively
};
constexpr uint32_t filterEncodableOpcodes = 40;

// The standard filters, numbered by kind, and x64: vekpack's program for
// x86-64 code, recognised by its whole bytecode (rip_relative_filter.cpp).
enum class StandardFilter : uint8_t { none, e8, e8e9, itanium, rgb, audio, delta, upcase, x64 };

enum class OperandKind : uint8_t { none, reg, immediate, memory };

struct FilterOperand {
  OperandKind kind;
  // Register operands: the register. Memory operands: the register added to
  // the base, or noRegister for an absolute address.
  uint8_t reg;
  // Immediates (and the none kind, which reads as 0). Writing to such an
  // operand stores here, and later runs of the command read the new value.
  uint32_t value;
  uint32_t base;  // memory operands
};
// The register index of memory operands without a register: it always holds 0.
constexpr uint8_t noRegister = 8;

struct FilterCommand {
  uint8_t opcode;
  bool byteMode;
  FilterOperand first, second;
};

struct FilterProgram {
  GrowableArray<FilterCommand> commands;
  ByteArray staticData;
};

// A filter defined in the packed data; invocations refer to it by number.
struct FilterDefinition {
  FilterProgram program;
  uint32_t execCount;  // 0 when defined, +1 at every later command naming it
};

// One command's request to filter a window block, waiting until the block
// is decoded.
struct FilterInvocation {
  uint32_t blockStart;   // window position of the block's first byte
  uint32_t blockLength;
  uint32_t execCount;    // the definition's execCount when the command arrived
  bool nextWindow;       // the block lies beyond the next wrap: skip it once
  uint32_t initRegisters[7];
  uint8_t* globalData;   // image of the global area, at least 64 bytes (owned)
  uint32_t globalSize;
  FilterDefinition* definition;
  uint32_t outputStart;  // result of the last run: a machine address
  uint32_t outputLength;
};

class FilterMachine {
 public:
  FilterMachine() = default;
  ~FilterMachine() { destroyMachine(); }
  FilterMachine(const FilterMachine&) = delete;
  FilterMachine& operator=(const FilterMachine&) = delete;

  // Allocates the memory once (the memory error when that fails); it stays,
  // with whatever programs leave in it, until destroyMachine.
  void createMemory();
  bool hasMemory() const { return memory != nullptr; }
  void destroyMachine();

  // Parses bytecode into program (which must be empty). A wrong check byte
  // gives a program of one RET.
  static void prepareProgram(const uint8_t* code, uint32_t length, FilterProgram* program);
  // Copies count bytes to memory at position, cut at the memory's end.
  void setMachineMemory(uint32_t position, const uint8_t* bytes, uint32_t count);
  // Runs the invocation's program and records its output range in it. A run
  // that fails (budget exhausted) disables the program for later runs.
  void executeProgram(FilterInvocation* invocation);

  uint32_t read32(uint32_t address) const;
  void write32(uint32_t address, uint32_t value);

  uint8_t* memory = nullptr;  // filterMemorySize + filterMemorySlack bytes
  // R0-R7 (R7 the stack pointer), then the constant 0 that memory operands
  // without a register add.
  uint32_t registers[9] = {};
  uint32_t flags = 0;

  // Runs program from its first command with the registers and memory as
  // they stand; false when the budget ran out.
  bool run(FilterProgram* program);
};

// The standard filters (standard_filters.cpp).
StandardFilter findStandardFilter(const uint8_t* code, uint32_t length);
// False makes findStandardFilter find none, so that tests can interpret
// the bytecode that would otherwise run natively. Always true in use.
extern bool standardFilterRecognition;
void runStandardFilter(FilterMachine* machine, StandardFilter kind);
// vekpack's x86-64 program: exactly its bytes, and its native run, which
// reads the program's static data from the machine's memory.
bool isRipRelativeProgram(const uint8_t* code, uint32_t length);
void runRipRelativeFilter(FilterMachine* machine);

}  // namespace vek
