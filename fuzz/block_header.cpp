// Fuzz target: the block header reader alone. The input is an archive
// image; after the main block every block header is read in turn (file
// blocks, sub-blocks, end blocks, undecoded types; encrypted headers with
// the fixed password), without extracting anything.
#include <stddef.h>
#include <stdint.h>

#include "archive/archive_reader.h"
#include "fuzz_support.h"

namespace {

// Far more blocks than a small input can hold; a reader that never moves
// forward stops here instead of hanging the fuzzer.
constexpr int blockLimit = 100000;

void readAllHeaders(const char* path) {
  vek::ArchiveReader archive;
  if (!archive.openExisting(path, nullptr)) return;
  if (!archive.checkArchive(true)) return;
  for (int count = 0; count < blockLimit; count++) {
    if (archive.readBlockHeader() == 0) break;
    if (archive.blockType == vek::blockFile) {
      archive.isDirectoryEntry();
      archive.isVolumeLabel();
      archive.normalizeAttributes();
    }
    if (archive.blockType == vek::blockEnd) break;
    archive.seekToNextBlock();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = vekfuzz::Sandbox::instance().writeInput(data, size);
  vekfuzz::beginEngineRun();
  vekfuzz::runGuarded([&] { readAllHeaders(path.c_str()); });
  return 0;
}
