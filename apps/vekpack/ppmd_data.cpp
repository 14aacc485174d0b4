// Packing file data as PPMd blocks, and the choice between PPMd and LZ for
// --method auto.
#include <fstream>

#include "crypt/crc32.h"
#include "data_sink.h"
#include "entry_header.h"
#include "packed_data.h"
#include "startup/run_state.h"

namespace vek::vekpack {

namespace {

// The sample --method auto packs both ways.
constexpr size_t sampleSize = 1 << 20;

// Text: hardly any control bytes besides tabs, line ends and form feeds.
bool looksLikeText(const uint8_t* data, size_t size) {
  size_t control = 0;
  for (size_t i = 0; i < size; i++) {
    uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') control++;
  }
  return control * 100 <= size;
}

}  // namespace

pack::PpmBlockStart DataPacker::ppmdBlock(bool newModel) const {
  pack::PpmBlockStart block;
  block.newModel = newModel;
  block.order = settings_.ppmdOrder;
  block.megabytes = settings_.ppmdMegabytes;
  return block;
}

bool DataPacker::prefersPpmd(const SourceEntry& source) {
  std::ifstream in(source.diskPath, std::ios::binary);
  if (!in) return false;
  const size_t want = source.size < sampleSize ? static_cast<size_t>(source.size) : sampleSize;
  in.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
  const size_t got = static_cast<size_t>(in.gcount());
  if (got == 0 || !looksLikeText(buffer_.data(), got)) return false;

  // Both encoders start afresh for the file that follows (a new model, a
  // full reset), so they can pack the sample first.
  std::vector<uint8_t> ppmdBytes;
  ppmd_.setOutput(&ppmdBytes);
  ppmd_.resetEscape();
  if (!ppmd_.startBlock(ppmdBlock(true)) || !ppmd_.literals(buffer_.data(), got) || !ppmd_.endFile()) return false;
  size_t lzBytes = 0;
  encoder_.setSink([&lzBytes](const uint8_t*, size_t size) { lzBytes += size; });
  encoder_.beginFile(false);
  encoder_.write(buffer_.data(), got);
  encoder_.endFile();
  encoder_.setSink(nullptr);
  return ppmdBytes.size() < lzBytes;
}

PackedData DataPacker::writePpmd(const SourceEntry& source, ArchiveFile& out, const pack::DerivedKey* key,
                                 const std::function<void(uint64_t)>& progress) {
  PackedData result;
  result.ppmd = true;
  const uint64_t start = out.position();
  std::ifstream in(source.diskPath, std::ios::binary);
  if (!in) return result;
  result.opened = true;
  DataSink sink(out, key, sizeAsEncrypted_);
  std::vector<uint8_t> coded;
  ppmd_.setOutput(&coded);
  auto send = [&]() {
    sink.write(coded.data(), coded.size());
    coded.clear();
  };
  // Whatever was written goes; a solid stream starts afresh with the next
  // file (which is then not marked solid).
  auto giveUp = [&]() {
    streamStarted_ = false;
    out.rewind(start);
    return result;
  };

  // A solid file continues the model with a header of its own (the decoder
  // reads one, since no LZ tables come before it); any other file gets a
  // new model and the escape character of the decoder's full reset.
  result.solid = settings_.solid && streamStarted_;
  if (!result.solid) ppmd_.resetEscape();
  bool coding = ppmd_.startBlock(ppmdBlock(!result.solid));
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t left = source.size;
  while (coding && left > 0 && runState.cancelState == cancelNone) {
    const size_t want = left < pieceSize ? static_cast<size_t>(left) : pieceSize;
    in.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    crc = crc32Update(crc, buffer_.data(), got);
    coding = ppmd_.literals(buffer_.data(), got);
    send();
    result.bytes += got;
    left -= got;
    progress(got);
    // Not getting smaller: leave the file to be stored.
    if (!settings_.solid && result.bytes >= probeAfter && sink.written() >= result.bytes) return giveUp();
    if (got < want) break;
  }
  result.readFailed = in.bad();
  // A model that cannot code a byte (which the decoder would reject too)
  // leaves the file to be stored, like data that does not shrink.
  if (result.readFailed || runState.cancelState != cancelNone || !coding) return giveUp();
  if (left == 0) {
    char extra;
    in.read(&extra, 1);
    result.grew = in.gcount() == 1;
  }
  result.crc = ~crc;
  if (!ppmd_.endFile()) return giveUp();
  send();
  sink.finish();
  result.written = sink.written();
  if (!settings_.solid && result.written >= packedSizeOf(result.bytes, key != nullptr || sizeAsEncrypted_)) {
    out.rewind(start);
    result.written = 0;
    return result;
  }
  if (settings_.solid) streamStarted_ = true;
  result.packed = out.good();
  return result;
}

}  // namespace vek::vekpack
