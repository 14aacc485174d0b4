// The threads that parse the segments of long LZ streams for `vekpack a`
// (a file larger than a segment, or a solid archive's stream): the encoder
// posts each segment's ranges here in stream order and waits for them in
// the same order, coding their tokens on its own thread. A task starts only
// after the one it follows; waiting for a task no worker has begun runs it
// on the waiting thread, so nothing ever waits on a thread that is busy
// elsewhere.
#pragma once

#include <deque>
#include <vector>

#include "pack/parse_runner.h"
#include "worker_threads.h"

namespace vek::vekpack {

class ParsePool final : public pack::ParseRunner {
 public:
  explicit ParsePool(unsigned threads);
  // Stops the workers and waits for them; every task posted must have been waited for.
  ~ParsePool() override;
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;

  void post(pack::ParseTask* task) override;
  void wait(pack::ParseTask* task) override;

 private:
  void work();
  // The first queued task free to start, or null; with the lock held.
  pack::ParseTask* nextReady();
  // Runs a task taken off the queue; called and returning with the lock held.
  void runTask(pack::ParseTask* task, std::unique_lock<WorkerMutex>& guard);

  std::deque<pack::ParseTask*> queue_;  // posted and not started, in order
  bool stopping_ = false;
  WorkerMutex lock_;
  WorkerCondition changed_;
  std::vector<WorkerThread> workers_;
};

}  // namespace vek::vekpack
