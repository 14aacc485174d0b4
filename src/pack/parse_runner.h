// ParseRunner: where the encoder's segment parses run. The encoder posts
// tasks in stream order; a runner with worker threads runs them side by
// side, each only after the task it follows (the same segment's range
// before it). Without a runner the encoder runs every task as it posts it.
#pragma once

namespace vek::pack {

class ParseTask {
 public:
  virtual ~ParseTask() = default;
  virtual void run() = 0;

  ParseTask* after = nullptr;  // must have finished before this one starts
  // The runner's bookkeeping, changed under its lock only.
  bool started = false;
  bool finished = false;
};

class ParseRunner {
 public:
  virtual ~ParseRunner() = default;
  // Queues the task; it and the task it follows stay alive until wait
  // has returned for it.
  virtual void post(ParseTask* task) = 0;
  // Returns once the task has finished; a runner may run it on the calling
  // thread when no worker has begun it.
  virtual void wait(ParseTask* task) = 0;
};

}  // namespace vek::pack
