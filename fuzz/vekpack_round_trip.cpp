// Fuzz target: the packer and the extractor must agree. The input's bytes
// become one to three files, packed by the packer's library the way vekpack
// packs them (any level, stored at level 0, solid or not, LZ or PPMd, with
// or without the x86 filters), written as an archive and extracted by the
// engine into an empty folder. Every file must come back byte for byte,
// with no error, and nothing may be written beside them.
//
// Input layout:
//   byte 0     bits 0-2: level (0 stores; 6 and 7 count as 5); bit 3: solid;
//              bit 4: PPMd; bits 5-6: filter (none, E8, E8E9, none);
//              bit 7: unpack version 36 (else 29)
//   byte 1     bits 0-1: files - 1 (at most 3); bit 2: a solid LZ file
//              ends with the next file's first bytes (the new-tables bit
//              chosen from them, as vekpack does); bits 3-4: PPMd memory
//              1-4 MB; bit 5: PPMd runs of a repeated byte as run codes;
//              bits 6-7: PPMd order (2, 6, 16 or 64)
//   then       2 bytes per file but the last: its length (cut to what is left)
//   then       the files' bytes
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "extract/extractor.h"
#include "fuzz_support.h"
#include "pack/archive_writer.h"
#include "pack/block_writer.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "pack/x86_filter.h"
#include "startup/error_state.h"
#include "startup/run_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t maxFiles = 3;
constexpr uint32_t ppmOrders[4] = {2, 6, 16, 64};

struct Options {
  int level;
  bool solid, ppmd, headBeforeSolid, ppmdRuns;
  vek::pack::PackFilter filter;
  uint8_t unpackVersion;
  uint32_t ppmdOrder, ppmdMegabytes;
};

Options readOptions(uint8_t first, uint8_t second) {
  Options o;
  o.level = (first & 7) > 5 ? 5 : first & 7;
  o.solid = (first & 0x08) != 0;
  o.ppmd = (first & 0x10) != 0;
  const int filter = first >> 5 & 3;
  o.filter = filter == 1 ? vek::pack::PackFilter::e8 : filter == 2 ? vek::pack::PackFilter::e8e9 : vek::pack::PackFilter::none;
  o.unpackVersion = (first & 0x80) != 0 ? 36 : 29;
  o.headBeforeSolid = (second & 0x04) != 0;
  o.ppmdMegabytes = 1 + (second >> 3 & 3);
  o.ppmdRuns = (second & 0x20) != 0;
  o.ppmdOrder = ppmOrders[second >> 6 & 3];
  return o;
}

// One encoder per level, kept between inputs: each input's first file
// starts with the encoder's full reset.
vek::pack::LzEncoder& encoderFor(int level) {
  static std::unique_ptr<vek::pack::LzEncoder> encoders[vek::pack::lzMaxLevel + 1];
  if (!encoders[level]) {
    vek::pack::LzEncoderOptions options;
    options.level = level;
    encoders[level] = std::make_unique<vek::pack::LzEncoder>(options);
  }
  return *encoders[level];
}

// Hands bytes to the encoder as vekpack does: with a filter, in blocks of at
// most the longest filter block, each transformed and announced (or sent as
// it is when the transform cannot encode it).
void feedLz(vek::pack::LzEncoder& encoder, vek::pack::PackFilter filter, const uint8_t* data, size_t size,
            uint64_t fileOffset) {
  if (filter == vek::pack::PackFilter::none) {
    encoder.write(data, size);
    return;
  }
  Bytes block;
  while (size > 0) {
    const uint32_t length = static_cast<uint32_t>(size < vek::pack::LzEncoder::maxFilterBlock ? size : vek::pack::LzEncoder::maxFilterBlock);
    block.assign(data, data + length);
    if (vek::pack::x86Encode(filter, block.data(), length, fileOffset)) {
      encoder.filterNextBytes(filter, length);
      encoder.write(block.data(), length);
    } else {
      encoder.write(data, length);
    }
    data += length;
    size -= length;
    fileOffset += length;
  }
}

// The packed data of every file of an LZ archive.
std::vector<Bytes> packLz(const Options& o, const std::vector<Bytes>& files) {
  vek::pack::LzEncoder& encoder = encoderFor(o.level);
  std::vector<Bytes> packed(files.size());
  size_t headTaken = 0;  // bytes of the current file already given as the head
  for (size_t i = 0; i < files.size(); i++) {
    encoder.setSink([&packed, i](const uint8_t* data, size_t size) { packed[i].insert(packed[i].end(), data, data + size); });
    // A file whose head ended the one before is begun already.
    if (!(i > 0 && o.solid && o.headBeforeSolid)) encoder.beginFile(o.solid && i > 0);
    const Bytes& file = files[i];
    feedLz(encoder, o.filter, file.data() + headTaken, file.size() - headTaken, headTaken);
    headTaken = 0;
    const bool nextByHead = o.solid && o.headBeforeSolid && i + 1 < files.size();
    if (!nextByHead) {
      encoder.endFile(false);
      continue;
    }
    const Bytes& next = files[i + 1];
    const size_t headSize = next.size() < vek::pack::LzEncoder::solidHeadLimit ? next.size() : vek::pack::LzEncoder::solidHeadLimit;
    Bytes head(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(headSize));
    if (o.filter != vek::pack::PackFilter::none && headSize > 0) {
      Bytes transformed(head);
      if (vek::pack::x86Encode(o.filter, transformed.data(), static_cast<uint32_t>(headSize), 0)) {
        encoder.filterNextBytes(o.filter, static_cast<uint32_t>(headSize));
        head = transformed;
      }
    }
    encoder.endFileBeforeSolid(head.data(), headSize, headSize == next.size());
    headTaken = headSize;
  }
  encoder.setSink(nullptr);
  return packed;
}

// PPMd: literals, and runs of one byte as run codes when asked. False when
// the model cannot code a byte.
bool ppmdLiterals(vek::pack::PpmEncoder& ppmd, const Options& o, const Bytes& file) {
  size_t i = 0;
  while (i < file.size()) {
    size_t same = 0;
    if (o.ppmdRuns && i > 0) {
      while (i + same < file.size() && same < 259 && file[i + same] == file[i - 1]) same++;
    }
    if (same >= 4) {
      if (!ppmd.run(static_cast<uint32_t>(same))) return false;
      i += same;
    } else {
      if (!ppmd.literal(file[i])) return false;
      i++;
    }
  }
  return true;
}

bool packPpmd(const Options& o, const std::vector<Bytes>& files, std::vector<Bytes>* packed) {
  static vek::pack::PpmEncoder ppmd;
  packed->assign(files.size(), Bytes());
  for (size_t i = 0; i < files.size(); i++) {
    ppmd.setOutput(&(*packed)[i]);
    const bool solidFile = o.solid && i > 0;
    if (!solidFile) ppmd.resetEscape();
    vek::pack::PpmBlockStart block;
    block.newModel = !solidFile;
    block.order = o.ppmdOrder;
    block.megabytes = o.ppmdMegabytes;
    if (!ppmd.startBlock(block) || !ppmdLiterals(ppmd, o, files[i]) || !ppmd.endFile()) return false;
  }
  ppmd.setOutput(nullptr);
  return true;
}

std::string archivedName(size_t index) { return "file" + std::to_string(index); }

Bytes buildArchive(const Options& o, const std::vector<Bytes>& files, const std::vector<Bytes>& packed) {
  vek::pack::ArchiveWriter writer;
  vek::pack::MainBlockFields main;
  const bool solid = o.solid && o.level > 0;
  if (solid) main.flags = vek::mainSolid;
  writer.begin(main);
  for (size_t i = 0; i < files.size(); i++) {
    vek::pack::EntryFields entry;
    entry.name = archivedName(i);
    entry.unpSize = files[i].size();
    entry.fileCrc = vek::crc32Of(files[i].data(), files[i].size());
    entry.unpVer = o.unpackVersion;
    if (o.level == 0) {
      entry.method = vek::methodStored;
      entry.data = files[i];
    } else {
      entry.method = static_cast<uint8_t>(vek::methodStored + o.level);
      entry.data = packed[i];
      if (solid && i > 0) entry.flags = vek::fileSolid;
    }
    writer.addEntry(entry);
  }
  writer.end();
  return writer.bytes();
}

Bytes readBack(const std::string& path) {
  Bytes bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  return bytes;
}

void fail(const char* what, size_t index) {
  fprintf(stderr, "%s (file %zu)\n", what, index);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Options o = readOptions(data[0], data[1]);
  const size_t fileCount = 1 + (data[1] & 3) % maxFiles;
  size_t position = 2 + 2 * (fileCount - 1);
  if (size < position) return 0;
  std::vector<Bytes> files(fileCount);
  for (size_t i = 0; i < fileCount; i++) {
    size_t length = size - position;
    if (i + 1 < fileCount) {
      const size_t stated = data[2 + 2 * i] | data[3 + 2 * i] << 8;
      if (stated < length) length = stated;
    }
    files[i].assign(data + position, data + position + length);
    position += length;
  }

  vekfuzz::beginEngineRun();
  vek::crc32BuildTable();
  std::vector<Bytes> packed;
  if (o.level > 0) {
    if (o.ppmd) {
      // The model cannot code every byte in every state; vekpack stores such
      // a file instead, which is not what this target is after.
      if (!packPpmd(o, files, &packed)) return 0;
    } else {
      packed = packLz(o, files);
    }
  }
  const Bytes archive = buildArchive(o, files, packed);

  vekfuzz::Sandbox& sandbox = vekfuzz::Sandbox::instance();
  const std::string path = sandbox.writeInput(archive.data(), archive.size());
  sandbox.enterDest();
  const bool finished = vekfuzz::runGuarded([&] { vek::extractArchive(path.c_str()); });
  sandbox.leaveDest();
  if (!finished) fail("the extraction stopped", 0);
  if (vek::storedErrorCode() != vek::codeSuccess) fail("the extraction reported an error", 0);
  for (size_t i = 0; i < fileCount; i++) {
    if (readBack(sandbox.destPath() + "/" + archivedName(i)) != files[i]) fail("the file came back different", i);
  }
  sandbox.checkAndClear();
  return 0;
}
