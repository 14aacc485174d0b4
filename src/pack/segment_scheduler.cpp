// Cutting a stream into segments and ranges, posting their parses, and
// handing their tokens back in order.
#include "pack/segment_scheduler.h"

#include <assert.h>
#include <string.h>

#include <atomic>

namespace vek::pack {

// Shared through shared_ptr by every task of the segment and by current_ and latest_, so its bytes
// outlive the scheduler's own references until its last task is gone. bytes holds primeSize
// history bytes and then room for segmentBytes_ of the segment's own.
struct SegmentScheduler::Segment {
  std::unique_ptr<uint8_t[]> bytes;  // the history, then the segment's own bytes
  uint32_t primeSize = 0;
  uint32_t filled = 0;  // the segment's own bytes so far
  uint32_t posted = 0;  // of those, handed to tasks
  const ParserFactory* factory = nullptr;
  std::unique_ptr<SegmentParser> parser;  // made by the first task, dropped by the last
  ParseTask* lastTask = nullptr;          // the task the next one follows; null once taken
  std::atomic<bool> cancelled{false};
};

struct SegmentScheduler::RangeTask final : ParseTask {
  std::shared_ptr<Segment> segment;
  uint32_t begin = 0;
  uint32_t end = 0;
  bool fileStart = false;
  bool closesSegment = false;
  bool waited = false;
  std::vector<LzToken> tokens;
  std::vector<uint32_t> chunkEnds;

  // The parser is made on the segment's first run and kept in the Segment, so later ranges of the
  // same segment continue its match finder and prices; this relies on those tasks running one
  // after another in posting order.
  void run() override {
    Segment& owner = *segment;
    if (!owner.cancelled) {
      if (owner.parser == nullptr) {
        owner.parser = (*owner.factory)();
        owner.parser->setStopFlag(&owner.cancelled);
        // The prime pointer aims into bytes, which stays alive because this task holds the
        // segment; parseRange takes the history in on this first call.
        if (owner.primeSize > 0) owner.parser->prime(owner.bytes.get(), owner.primeSize);
      }
      // Each range's bytes start past the history, at the range's own offset into the segment, so
      // consecutive ranges hand the parser contiguous input.
      owner.parser->parseRange(owner.bytes.get() + owner.primeSize + begin, end - begin, fileStart, &tokens,
                               &chunkEnds);
    }
    // Done even when cancelled, so the parser of an abandoned segment is still released by its
    // closing task.
    if (closesSegment) owner.parser.reset();
  }
};

SegmentScheduler::SegmentScheduler(ParserFactory factory, uint32_t segmentBytes, uint32_t history,
                                   ParseRunner* runner)
    : factory_(std::move(factory)), segmentBytes_(segmentBytes), history_(history), runner_(runner) {
  assert(segmentBytes_ > 0);
}

SegmentScheduler::~SegmentScheduler() { abandon(); }

void SegmentScheduler::restart() {
  assert(tasks_.empty());
  current_.reset();
  latest_.reset();
  fileStartPending_ = true;
  fullSegmentsPosted_ = 0;
}

// History is the tail of the latest segment, counting its own history too. With history_ 1000,
// primeSize 1000 and filled 300, before is 1300 and prime is 1000, copied from offset 300 of its
// bytes.
void SegmentScheduler::startSegment() {
  auto segment = std::make_shared<Segment>();
  segment->factory = &factory_;
  uint32_t prime = 0;
  if (latest_ != nullptr) {
    const uint32_t before = latest_->primeSize + latest_->filled;
    prime = before < history_ ? before : history_;
  }
  segment->bytes.reset(new uint8_t[size_t{prime} + segmentBytes_]);
  if (prime > 0) memcpy(segment->bytes.get(), latest_->bytes.get() + latest_->primeSize + latest_->filled - prime, prime);
  segment->primeSize = prime;
  current_ = segment;
  latest_ = std::move(segment);
}

// latest_ stays set after current_ is reset here, which is what lets the next segment copy its
// history.
void SegmentScheduler::add(const uint8_t* data, size_t size) {
  while (size > 0) {
    if (current_ == nullptr) startSegment();
    Segment& segment = *current_;
    const size_t room = segmentBytes_ - segment.filled;
    const size_t count = size < room ? size : room;
    memcpy(segment.bytes.get() + segment.primeSize + segment.filled, data, count);
    segment.filled += static_cast<uint32_t>(count);
    data += count;
    size -= count;
    // Leftover input goes on to the next loop turn, which begins a fresh segment.
    if (segment.filled == segmentBytes_) {
      postRange(true);
      fullSegmentsPosted_++;
      current_.reset();
    }
  }
}

void SegmentScheduler::cut() {
  // Posts only bytes not yet handed to a task, so repeated cuts make no empty ranges.
  if (current_ != nullptr && current_->filled > current_->posted) postRange(false);
}

void SegmentScheduler::postRange(bool closesSegment) {
  auto task = std::make_unique<RangeTask>();
  Segment& segment = *current_;
  task->segment = current_;
  task->begin = segment.posted;
  task->end = segment.filled;
  task->fileStart = fileStartPending_;
  task->closesSegment = closesSegment;
  // Links to the segment's previous task, so the runner keeps one segment's ranges in order.
  task->after = segment.lastTask;
  fileStartPending_ = false;
  segment.posted = segment.filled;
  segment.lastTask = task.get();
  RangeTask* posted = task.get();
  tasks_.push_back(std::move(task));
  if (runner_ != nullptr) {
    runner_->post(posted);
  } else {
    posted->run();
    // Without a runner the parse is done inline here, and takeChunk finds it already complete.
    posted->finished = true;
  }
}

size_t SegmentScheduler::fullSegmentsWaiting() const {
  size_t count = 0;
  for (const auto& task : tasks_) count += task->closesSegment ? 1 : 0;
  return count;
}

void SegmentScheduler::finish(RangeTask& task) {
  if (!task.waited) {
    if (runner_ != nullptr) runner_->wait(&task);
    task.waited = true;
  }
}

// Returns at most one chunk per call. A task that produced no chunk ends up popped and the loop
// moves on, so the result is empty only once the queue is empty.
void SegmentScheduler::takeChunk(std::vector<LzToken>* tokens) {
  tokens->clear();
  while (!tasks_.empty()) {
    RangeTask& task = *tasks_.front();
    finish(task);
    if (takenChunks_ < task.chunkEnds.size()) {
      const uint32_t begin = takenChunks_ == 0 ? 0 : task.chunkEnds[takenChunks_ - 1];
      const uint32_t end = task.chunkEnds[takenChunks_];
      tokens->assign(task.tokens.begin() + begin, task.tokens.begin() + end);
      takenChunks_++;
    }
    if (takenChunks_ >= task.chunkEnds.size()) {
      // Clears the segment's link to a task about to be freed, so a later postRange does not set
      // after to a dangling pointer.
      if (task.segment->lastTask == &task) task.segment->lastTask = nullptr;
      tasks_.pop_front();
      takenChunks_ = 0;
    }
    if (!tokens->empty()) return;
  }
}

void SegmentScheduler::abandon() {
  // Every segment is flagged before any wait, so running parses see their stop flag and end early
  // instead of being waited out one by one.
  for (const auto& task : tasks_) task->segment->cancelled = true;
  for (const auto& task : tasks_) finish(*task);
  tasks_.clear();
  takenChunks_ = 0;
  current_.reset();
  latest_.reset();
  fileStartPending_ = true;
  fullSegmentsPosted_ = 0;
}

}  // namespace vek::pack
