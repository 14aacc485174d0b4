// PpmEncoder: writes PPMd blocks of the packed data of method 29, driving
// the engine's own PpmModel with a range encoder that is the exact inverse
// of the decoder's, so that every byte the encoder codes the decoder reads
// back through the same model state.
//
// A block is a header (flags, memory, escape character) and range-coded
// bytes. The escape character, followed by a control code, ends the block
// (a block header follows: PPMd or LZ), ends the file, or stands for a
// filter command, a match, a run or the escape character itself.
//
//   PpmEncoder encoder;
//   encoder.setOutput(&packed);
//   encoder.startBlock(PpmBlockStart{});   // a new model: order 6, 16 MB
//   encoder.literals(text.data(), text.size());
//   encoder.endFile();                     // escape + 2, and the coder's last bytes
//
// The model lives on across blocks and solid files, as the decoder's does;
// resetEscape is the decoder's full reset of a non-solid file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "unpack/ppm_model.h"

namespace vek::pack {

// The control codes that follow the escape character.
constexpr uint8_t ppmCodeEndOfBlock = 0;
constexpr uint8_t ppmCodeEscapeChar = 1;  // any code without a meaning of its own would do
constexpr uint8_t ppmCodeEndOfFile = 2;
constexpr uint8_t ppmCodeFilter = 3;
constexpr uint8_t ppmCodeMatch = 4;
constexpr uint8_t ppmCodeRun = 5;

// The escape character after a full reset of the decoder.
constexpr uint8_t ppmDefaultEscape = 2;

constexpr uint32_t ppmMinMegabytes = 1;
constexpr uint32_t ppmMaxMegabytes = 256;
constexpr uint32_t ppmMinMatch = 32, ppmMaxMatch = 32 + 255;
constexpr uint32_t ppmMinMatchDistance = 2, ppmMaxMatchDistance = 0xFFFFFF + 2;
constexpr uint32_t ppmMinRun = 4, ppmMaxRun = 4 + 255;

struct PpmBlockStart {
  bool newModel = true;     // false: continue the model of the blocks before
  uint32_t order = 6;       // a new model's order: 2-16, or 19, 22, ..., 64
  uint32_t megabytes = 16;  // a new model's memory: 1-256
  int newEscapeChar = -1;   // 0-255: the escape character from this block on
};

// True for the orders a block header can express.
bool ppmOrderIsCodable(uint32_t order);

class PpmEncoder {
 public:
  PpmEncoder() = default;
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // Packed bytes are appended to out; it may be changed between blocks.
  void setOutput(std::vector<uint8_t>* out) { out_ = out; }

  // Writes a block header. False, writing nothing, for an order or memory
  // size the header cannot express, or a continued model that does not
  // exist.
  bool startBlock(const PpmBlockStart& start);
  // A byte of the data: the escape character goes as escape + 1.
  bool literal(uint8_t byte);
  bool literals(const uint8_t* data, size_t size);
  // Copies from earlier output: length 32-287 from distance 2 to 2^24 + 1.
  bool match(uint32_t distance, uint32_t length);
  // Repeats the last byte: length 4-259.
  bool run(uint32_t length);
  // A filter command: firstByte's bits 3-7 are the command's flags; its
  // low 3 bits and the length bytes are chosen here for `bytes` (up to
  // 65535 of them).
  bool filterCommand(uint8_t flags, const std::vector<uint8_t>& bytes);
  // Ends the block; the next block header (PPMd or LZ) follows at the
  // next byte.
  bool endBlock();
  // Ends the file's data. In a solid stream the next file continues the
  // model, with a block header of its own.
  bool endFile();

  // One symbol as the decoder reads it, with no escaping: tests use it to
  // write control codes of their own. False when the model cannot code it
  // (the decoder would reject the same statistics).
  bool symbol(uint8_t value);

  // A non-solid file starts: the decoder sets the escape character back.
  void resetEscape() { escapeChar_ = ppmDefaultEscape; }
  uint8_t escapeChar() const { return escapeChar_; }
  bool inBlock() const { return inBlock_; }
  const vek::PpmModel& model() const { return model_; }

 private:
  bool encode(uint32_t lowCount, uint32_t highCount, uint32_t scale);
  bool encodeBinary(uint32_t lowCount, uint32_t highCount);
  void normalize();
  bool finishBlock(uint8_t code);

  vek::PpmModel model_;
  std::vector<uint8_t>* out_ = nullptr;
  uint32_t low_ = 0;
  uint32_t range_ = 0;
  uint8_t escapeChar_ = ppmDefaultEscape;
  bool inBlock_ = false;
};

}  // namespace vek::pack
