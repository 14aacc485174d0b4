// The segment-parsing pool of `vekpack a`.
#include "parse_pool.h"

#include <algorithm>

namespace vek::vekpack {

ParsePool::ParsePool(unsigned threads) {
  for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this] { work(); });
}

ParsePool::~ParsePool() {
  {
    std::lock_guard<WorkerMutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (WorkerThread& worker : workers_) worker.join();
}

void ParsePool::post(pack::ParseTask* task) {
  {
    std::lock_guard<WorkerMutex> guard(lock_);
    // A finished task may be freed once waited for: forget the link now.
    if (task->after != nullptr && task->after->finished) task->after = nullptr;
    queue_.push_back(task);
  }
  changed_.notify_all();
}

pack::ParseTask* ParsePool::nextReady() {
  for (pack::ParseTask* task : queue_) {
    if (task->after == nullptr) return task;
  }
  return nullptr;
}

void ParsePool::runTask(pack::ParseTask* task, std::unique_lock<WorkerMutex>& guard) {
  // Taking the task off the queue and marking it started while the lock is held keeps every other
  // worker and any waiter from running it a second time.
  queue_.erase(std::find(queue_.begin(), queue_.end(), task));
  task->started = true;
  // The lock is released during the run so other workers can take ready tasks and posters can
  // queue new ones meanwhile.
  guard.unlock();
  task->run();
  guard.lock();
  task->finished = true;
  // Clearing these links frees the tasks that follow this one to start; the broadcast then wakes
  // both idle workers and any waiting thread.
  for (pack::ParseTask* waiting : queue_) {
    if (waiting->after == task) waiting->after = nullptr;
  }
  changed_.notify_all();
}

void ParsePool::work() {
  std::unique_lock<WorkerMutex> guard(lock_);
  for (;;) {
    // The stop flag is checked before each pick, so tasks still queued at destruction are left
    // unrun.
    if (stopping_) return;
    pack::ParseTask* task = nextReady();
    if (task == nullptr) {
      changed_.wait(guard);
      continue;
    }
    runTask(task, guard);
  }
}

void ParsePool::wait(pack::ParseTask* task) {
  std::unique_lock<WorkerMutex> guard(lock_);
  while (!task->finished) {
    // A task that is neither begun nor held back by its predecessor runs on the waiting thread;
    // otherwise the waiter sleeps until a runTask broadcast.
    if (!task->started && task->after == nullptr) {
      runTask(task, guard);
      continue;
    }
    changed_.wait(guard);
  }
}

}  // namespace vek::vekpack
