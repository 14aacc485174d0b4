// The packed-stream decoding of the lz_decoder and ppmd targets.
#include "packed_decoding.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <memory>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "fuzz_support.h"
#include "unpack/lz_decoder.h"
#include "unpack/packed_stream.h"

namespace vekfuzz {
namespace {

constexpr size_t maxFiles = 3;
constexpr uint32_t sizeMask = 0xFFFFF;  // 1 MB - 1
// Room behind the largest file, so that bytes written past a file's size
// land in the buffer and show.
constexpr uint32_t outputCapacity = sizeMask + 1 + 0x10000;

struct FileSlice {
  uint32_t unpackedSize;
  size_t packedStart, packedLength;
  bool solid;
};

// The window lives in its own mapping: dropping its pages zeroes it at the
// cost of the pages the last input touched, not of 4 MB.
uint8_t* freshWindow() {
  static uint8_t* window = nullptr;
  if (window == nullptr) {
    void* mapped = mmap(nullptr, vek::lzWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) abort();
    window = static_cast<uint8_t*>(mapped);
  } else if (madvise(window, vek::lzWindowSize, MADV_DONTNEED) != 0) {
    abort();
  }
  return window;
}

}  // namespace

void decodePackedInput(const uint8_t* data, size_t size, uint8_t forcedFirstBits) {
  if (size < 1) return;
  const uint8_t flags = data[0];
  const size_t fileCount = 1 + ((flags >> 1) & 3) % maxFiles;
  size_t headerSize = 1 + 5 * fileCount;
  if (size <= headerSize) return;

  FileSlice files[maxFiles];
  const size_t packedSize = size - headerSize;
  size_t next = 0;
  for (size_t i = 0; i < fileCount; i++) {
    const uint8_t* field = data + 1 + 5 * i;
    files[i].unpackedSize = (field[0] | field[1] << 8 | field[2] << 16) & sizeMask;
    size_t length = field[3] | field[4] << 8;
    if (i + 1 == fileCount || length > packedSize - next) length = packedSize - next;
    files[i].packedStart = next;
    files[i].packedLength = length;
    files[i].solid = i > 0 && (flags >> (2 + i) & 1) != 0;
    next += length;
  }
  std::vector<uint8_t> packed(data + headerSize, data + size);
  packed[0] |= forcedFirstBits;

  Sandbox& sandbox = Sandbox::instance();
  const std::string path = sandbox.writeInput(packed.data(), packed.size());
  static std::vector<uint8_t> output(outputCapacity);

  beginEngineRun();
  runGuarded([&] {
    vek::crc32BuildTable();
    vek::ArchiveReader archive;
    if (!archive.openExisting(path.c_str(), nullptr)) abort();
    vek::PackedStream stream;
    stream.initStream();
    auto decoder = std::make_unique<vek::LzDecoder>();
    decoder->createDecoder(&stream);
    decoder->setWindow(freshWindow());
    const uint32_t version = (flags & 1) != 0 ? 36 : 29;
    for (size_t i = 0; i < fileCount; i++) {
      const FileSlice& file = files[i];
      stream.resetStream();
      stream.setFiles(&archive, nullptr);
      archive.seekTo(static_cast<int64_t>(file.packedStart), 0);
      stream.packedLeft = static_cast<int64_t>(file.packedLength);
      stream.setMemoryOutput(output.data(), static_cast<uint32_t>(output.size()));
      decoder->fileSize = file.unpackedSize;
      decoder->decodeFile(version, file.solid);
      // The write-out cuts every file at its size; only a filter's output is
      // written whole, past it.
      if (decoder->filterCommandsRead == 0 && stream.unpackedWritten > file.unpackedSize) {
        fprintf(stderr, "file %zu: %llu bytes written for a size of %u\n", i,
                static_cast<unsigned long long>(stream.unpackedWritten), file.unpackedSize);
        abort();
      }
    }
  });
}

}  // namespace vekfuzz
