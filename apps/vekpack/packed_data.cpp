// Packing file data into the archive.
#include "packed_data.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "crypt/crc32.h"
#include "data_sink.h"
#include "entry_header.h"
#include "pack/program_tables.h"
#include "startup/run_state.h"

namespace vek::vekpack {

namespace {

// Long streams are parsed in segments of a fixed size, on every thread the
// runner has, with the same result on one. VEKPACK_SEGMENT_BYTES is for
// tests only: it makes segments small enough that a debug build crosses
// several of them quickly.
uint32_t segmentBytes() {
  const char* text = getenv("VEKPACK_SEGMENT_BYTES");
  if (text == nullptr) return pack::lzSegmentBytes;
  const unsigned long value = strtoul(text, nullptr, 10);
  constexpr unsigned long smallest = 4096;
  return value < smallest ? static_cast<uint32_t>(smallest)
                          : (value > pack::lzSegmentBytes ? pack::lzSegmentBytes : static_cast<uint32_t>(value));
}

// Ctrl+C ends a segment's parse between blocks; the file is then given up.
bool cancelRequested() { return runState.cancelState != cancelNone; }

pack::LzEncoderOptions encoderOptions(const CompressionSettings& settings, pack::ParseRunner* runner) {
  pack::LzEncoderOptions options;
  options.level = settings.level > 0 ? settings.level : pack::lzDefaultLevel;
  options.segmentBytes = segmentBytes();
  options.runner = runner;
  options.stopRequested = cancelRequested;
  return options;
}

// The filter plan for a file from its first bytes; a program's section
// headers, which usually lie at its end, are read from the file itself.
pack::FilterPlan choosePlan(const std::string& diskPath, const uint8_t* head, size_t size, uint64_t fileSize) {
  constexpr uint64_t sectionTableLimit = 1 << 20;
  const pack::FileStretch table = pack::elfSectionTable(head, size);
  if (table.size == 0 || table.size > sectionTableLimit || (table.offset <= size && size - table.offset >= table.size)) {
    return pack::chooseFilterPlan(head, size, fileSize);
  }
  std::vector<uint8_t> sections(static_cast<size_t>(table.size));
  std::ifstream in(diskPath, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(table.offset));
  in.read(reinterpret_cast<char*>(sections.data()), static_cast<std::streamsize>(sections.size()));
  // A table that cannot be read whole only costs the tables their filter.
  const size_t got = in ? sections.size() : 0;
  return pack::chooseFilterPlan(head, size, fileSize, got > 0 ? sections.data() : nullptr, got);
}

}  // namespace

// The next file of a solid stream, opened and begun: its first bytes are in
// the encoder already.
struct DataPacker::NextHead {
  std::string diskPath;
  std::ifstream in;
  uint64_t bytes = 0;
  uint32_t crc = 0xFFFFFFFFu;  // running, not yet inverted
  pack::FilterPlan filter;
  bool filtered = false;  // the head went through it
};

DataPacker::DataPacker(const CompressionSettings& settings, pack::ParseRunner* runner)
    : settings_(settings), encoder_(encoderOptions(settings, runner)) {
  buffer_.resize(pieceSize);
}

DataPacker::~DataPacker() = default;

void DataPacker::readNextHead(const SourceEntry& next) {
  auto head = std::make_unique<NextHead>();
  head->diskPath = next.diskPath;
  head->in.open(next.diskPath, std::ios::binary);
  if (!head->in) return;
  const uint64_t want = next.size < pack::LzEncoder::solidHeadLimit ? next.size : pack::LzEncoder::solidHeadLimit;
  head->in.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
  if (head->in.bad()) return;
  head->bytes = static_cast<uint64_t>(head->in.gcount());
  head->crc = crc32Update(head->crc, buffer_.data(), static_cast<size_t>(head->bytes));
  if (head->bytes < want) head->in.clear();
  // The scan's size is all that will be packed of it; a shorter read means the file shrank.
  const bool whole = head->bytes == next.size || head->bytes < want;
  if (settings_.filters) head->filter = choosePlan(next.diskPath, buffer_.data(), static_cast<size_t>(head->bytes), next.size);
  if (head->filter.filter != pack::PackFilter::none && head->bytes > 0) {
    // The head is given whole: a block it ends inside is cut there.
    std::vector<uint8_t> transformed;
    fileFiltered_ = false;
    filterRange(head->filter, buffer_.data(), static_cast<size_t>(head->bytes), 0, true, true,
                [&transformed](const uint8_t* data, size_t size) { transformed.insert(transformed.end(), data, data + size); });
    head->filtered = fileFiltered_;
    memcpy(buffer_.data(), transformed.data(), transformed.size());
  }
  encoder_.endFileBeforeSolid(buffer_.data(), static_cast<size_t>(head->bytes), whole);
  head_ = std::move(head);
}

size_t DataPacker::filterRange(const pack::FilterPlan& plan, const uint8_t* data, size_t size, uint64_t fileOffset,
                               bool flush, bool deferred, const std::function<void(const uint8_t*, size_t)>& emit) {
  size_t done = 0;
  uint64_t skipped = 0;  // deferred bytes sent as they are since the last block
  while (done < size) {
    bool filtered = false;
    const uint64_t piece = pack::filterPieceAt(plan, fileOffset + done, &filtered);
    const size_t length = static_cast<size_t>(piece < size - done ? piece : size - done);
    if (filtered && length < piece && !flush) break;
    pack::FilterArgs args;
    filterBlock_.resize(length);
    if (filtered && pack::encodeFilterBlock(plan, data + done, static_cast<uint32_t>(length), fileOffset + done,
                                            filterBlock_.data(), &args)) {
      encoder_.filterNextBytes(pack::filterRegionAt(plan, fileOffset + done).filter, static_cast<uint32_t>(length), args,
                               skipped);
      emit(filterBlock_.data(), length);
      fileFiltered_ = true;
      skipped = 0;
    } else {
      emit(data + done, length);  // sent as it is
      if (deferred) skipped += length;
    }
    done += length;
  }
  return done;
}

void DataPacker::feedEncoder(const pack::FilterPlan& plan, const uint8_t* data, size_t size, uint64_t fileOffset,
                             bool flush) {
  if (plan.filter == pack::PackFilter::none && plan.tables.empty()) {
    encoder_.write(data, size);
    return;
  }
  const auto toEncoder = [this](const uint8_t* bytes, size_t count) { encoder_.write(bytes, count); };
  if (heldBlock_.empty()) {
    const size_t taken = filterRange(plan, data, size, fileOffset, flush, false, toEncoder);
    heldBlock_.assign(data + taken, data + size);
    return;
  }
  std::vector<uint8_t> joined;
  joined.swap(heldBlock_);
  joined.insert(joined.end(), data, data + size);
  const uint64_t joinedOffset = fileOffset - (joined.size() - size);
  const size_t taken = filterRange(plan, joined.data(), joined.size(), joinedOffset, flush, false, toEncoder);
  heldBlock_.assign(joined.begin() + static_cast<ptrdiff_t>(taken), joined.end());
}

PackedData DataPacker::write(const SourceEntry& source, const SourceEntry* next, ArchiveFile& out,
                             const pack::DerivedKey* key, const std::function<void(uint64_t)>& progress) {
  bool ppmd = settings_.method == PackMethod::ppmd;
  if (settings_.solid && streamStarted_) {
    ppmd = streamIsPpmd_;
  } else if (settings_.method == PackMethod::automatic) {
    ppmd = prefersPpmd(source);
  }
  if (settings_.solid) streamIsPpmd_ = ppmd;
  return ppmd ? writePpmd(source, out, key, progress) : writeLz(source, next, out, key, progress);
}

PackedData DataPacker::writeLz(const SourceEntry& source, const SourceEntry* next, ArchiveFile& out,
                               const pack::DerivedKey* key, const std::function<void(uint64_t)>& progress) {
  PackedData result;
  const uint64_t start = out.position();
  DataSink sink(out, key, sizeAsEncrypted_);
  // The sink lives for this call only; the encoder never writes between calls.
  struct SinkScope {
    pack::LzEncoder& encoder;
    ~SinkScope() { encoder.setSink(nullptr); }
  } scope{encoder_};
  encoder_.setSink([&sink](const uint8_t* data, size_t size) { sink.write(data, size); });

  std::unique_ptr<NextHead> begun = std::move(head_);
  if (begun != nullptr && begun->diskPath != source.diskPath) {
    // Not the file named as next (the caller broke its promise): its first
    // bytes cannot be taken back, so the stream starts afresh here.
    assert(!"the file named as next must be packed next");
    begun.reset();
    encoder_.abandonFile();
    streamStarted_ = false;
  }
  std::ifstream ownStream;
  std::ifstream* in = &ownStream;
  uint32_t crc = 0xFFFFFFFFu;
  pack::FilterPlan filter;
  bool filterChosen = !settings_.filters;
  fileFiltered_ = false;
  heldBlock_.clear();
  if (begun != nullptr) {
    filter = begun->filter;
    filterChosen = true;
    fileFiltered_ = begun->filtered;
    in = &begun->in;
    crc = begun->crc;
    result.bytes = begun->bytes;
    result.solid = true;
  } else {
    ownStream.open(source.diskPath, std::ios::binary);
    if (!ownStream) return result;
    if (settings_.solid) {
      result.solid = streamStarted_;
      encoder_.beginFile(streamStarted_);
      streamStarted_ = true;
    } else {
      encoder_.beginFile(false);
    }
  }
  result.opened = true;

  uint64_t left = source.size - result.bytes;
  while (left > 0 && runState.cancelState == cancelNone) {
    const size_t want = left < pieceSize ? static_cast<size_t>(left) : pieceSize;
    in->read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
    const size_t got = static_cast<size_t>(in->gcount());
    if (got == 0) break;
    crc = crc32Update(crc, buffer_.data(), got);
    if (!filterChosen) {
      filter = choosePlan(source.diskPath, buffer_.data(), got, source.size);
      filterChosen = true;
    }
    feedEncoder(filter, buffer_.data(), got, result.bytes, false);
    result.bytes += got;
    left -= got;
    progress(got);
    // The coded part decides: the encoder codes a fixed number of segments
    // behind the input, so the choice does not depend on the threads.
    if (!settings_.solid && encoder_.fileBytesCoded() >= probeAfter && sink.written() >= encoder_.fileBytesCoded()) {
      // Not getting smaller: leave the file to be stored.
      encoder_.abandonFile();
      out.rewind(start);
      return result;
    }
    if (got < want) break;
  }
  result.readFailed = in->bad();
  if (result.readFailed || runState.cancelState != cancelNone) {
    // Whatever was written goes; a solid stream starts afresh with the next file.
    encoder_.abandonFile();
    streamStarted_ = false;
    out.rewind(start);
    return result;
  }
  if (left == 0) {
    char extra;
    in->read(&extra, 1);
    result.grew = in->gcount() == 1;
  }
  result.crc = ~crc;
  feedEncoder(filter, nullptr, 0, result.bytes, true);  // the last block, held back so far

  result.filtered = fileFiltered_;
  if (settings_.solid && next != nullptr) readNextHead(*next);
  if (head_ == nullptr) encoder_.endFile(false);
  sink.finish();
  result.written = sink.written();
  if (!settings_.solid && result.written >= packedSizeOf(result.bytes, key != nullptr || sizeAsEncrypted_)) {
    out.rewind(start);
    result.written = 0;
    return result;
  }
  result.packed = out.good();
  return result;
}

}  // namespace vek::vekpack
