// SegmentScheduler: the encoder's side of parsing a stream in segments.
//
// The stream (a file, or a solid archive's files one after another) is cut
// every segmentBytes of input, counted from its start, and at every point
// the encoder names (a file's end, the end of the next file's head): the
// cuts depend on the data only, never on the threads. Each stretch between
// cuts is a task for its segment's SegmentParser; tasks of one segment run
// in order, segments side by side. The encoder takes the tokens back chunk
// by chunk, in stream order, and codes them with the real decoder state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "pack/match_history.h"
#include "pack/parse_runner.h"
#include "pack/segment_parser.h"

namespace vek::pack {

class SegmentScheduler {
 public:
  using ParserFactory = std::function<std::unique_ptr<SegmentParser>()>;

  // history: how far back a segment's parser is primed (the match reach).
  // runner: null to parse each task as it is posted.
  SegmentScheduler(ParserFactory factory, uint32_t segmentBytes, uint32_t history, ParseRunner* runner);
  ~SegmentScheduler();
  SegmentScheduler(const SegmentScheduler&) = delete;
  SegmentScheduler& operator=(const SegmentScheduler&) = delete;

  // A new stream: nothing before the next byte is history. Everything
  // posted must have been taken.
  void restart();
  // The next byte begins a file.
  void fileStarts() { fileStartPending_ = true; }
  // More bytes of the stream; full segments are posted.
  void add(const uint8_t* data, size_t size);
  // No match may reach past the bytes added so far; they are posted.
  void cut();

  // A chunk has been posted and not taken yet.
  bool hasChunk() const { return !tasks_.empty(); }
  // Segments posted whole and not yet taken whole.
  size_t fullSegmentsWaiting() const;
  // Segments posted whole since the stream began.
  size_t fullSegmentsPosted() const { return fullSegmentsPosted_; }
  // The next chunk's tokens in stream order, waiting for its parse.
  void takeChunk(std::vector<LzToken>* tokens);
  // Stops and forgets every task (parses under way end early).
  void abandon();

 private:
  struct Segment;
  struct RangeTask;

  void startSegment();
  void postRange(bool closesSegment);
  void finish(RangeTask& task);

  ParserFactory factory_;
  uint32_t segmentBytes_;
  uint32_t history_;
  ParseRunner* runner_;
  std::shared_ptr<Segment> current_;  // receiving bytes; null between segments
  std::shared_ptr<Segment> latest_;   // the last segment begun: the next one's history
  std::deque<std::unique_ptr<RangeTask>> tasks_;  // posted, in stream order
  size_t takenChunks_ = 0;                        // of the front task
  bool fileStartPending_ = true;
  size_t fullSegmentsPosted_ = 0;
};

}  // namespace vek::pack
