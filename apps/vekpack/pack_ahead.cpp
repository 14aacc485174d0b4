// The pack-ahead pool of `vekpack a`.
#include "pack_ahead.h"

#include <utility>

#include "archive_file.h"

namespace vek::vekpack {

PackAhead::PackAhead(const CompressionSettings& settings, bool encrypted, unsigned threads,
                     std::vector<const SourceEntry*> files)
    : settings_(settings), encrypted_(encrypted) {
  jobs_.resize(files.size());
  for (size_t i = 0; i < files.size(); i++) jobs_[i].source = files[i];
  // One thread: the caller's own, packing each file when it is taken.
  if (threads <= 1) return;
  for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this] { work(); });
}

PackAhead::~PackAhead() {
  {
    std::lock_guard<WorkerMutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (WorkerThread& worker : workers_) worker.join();
}

PackedAhead PackAhead::pack(const SourceEntry& source) const {
  PackedAhead result;
  ArchiveFile memory;
  memory.createInMemory();
  // A fresh packer for every file: what it writes must not depend on the
  // files this thread happened to pack before.
  DataPacker packer(settings_);
  packer.sizeAsEncrypted(encrypted_);
  result.data = packer.write(source, nullptr, memory, nullptr, [](uint64_t) {});
  if (result.data.packed) result.bytes = std::move(memory.memory());
  return result;
}

void PackAhead::release(Job& job) {
  if (job.started) aheadBytes_ -= job.source->size;
  job.result = PackedAhead{};
  job.started = false;
}

void PackAhead::work() {
  std::unique_lock<WorkerMutex> guard(lock_);
  for (;;) {
    while (nextJob_ < jobs_.size() && jobs_[nextJob_].dropped) nextJob_++;
    if (stopping_ || nextJob_ >= jobs_.size()) return;
    Job& job = jobs_[nextJob_];
    if (aheadBytes_ > 0 && aheadBytes_ + job.source->size > aheadBudget) {
      changed_.wait(guard);
      continue;
    }
    nextJob_++;
    job.started = true;
    aheadBytes_ += job.source->size;
    guard.unlock();
    PackedAhead result = pack(*job.source);
    guard.lock();
    job.result = std::move(result);
    job.ready = true;
    if (job.dropped) release(job);
    changed_.notify_all();
  }
}

bool PackAhead::holds(const SourceEntry& source) const {
  std::lock_guard<WorkerMutex> guard(lock_);
  for (size_t i = firstOpen_; i < jobs_.size(); i++) {
    if (jobs_[i].source == &source) return true;
  }
  return false;
}

PackedAhead PackAhead::take(const SourceEntry& source) {
  std::unique_lock<WorkerMutex> guard(lock_);
  size_t index = firstOpen_;
  while (index < jobs_.size() && jobs_[index].source != &source) index++;
  if (index >= jobs_.size()) return pack(source);
  // Files the caller went past (left out before their data) free their place.
  for (; firstOpen_ < index; firstOpen_++) {
    Job& skipped = jobs_[firstOpen_];
    skipped.dropped = true;
    if (skipped.ready || !skipped.started) release(skipped);
  }
  firstOpen_ = index + 1;
  Job& job = jobs_[index];
  if (!job.started) {
    // Not begun (one thread, or the workers are behind): pack it here.
    job.dropped = true;  // so that no worker starts it now
    guard.unlock();
    PackedAhead result = pack(source);
    guard.lock();
    changed_.notify_all();
    return result;
  }
  changed_.wait(guard, [&job] { return job.ready; });
  PackedAhead result = std::move(job.result);
  release(job);
  changed_.notify_all();
  return result;
}

}  // namespace vek::vekpack
