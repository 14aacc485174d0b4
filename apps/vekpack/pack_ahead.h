// Packing separate (non-solid) files ahead of their turn, on worker
// threads, while the main thread writes the files before them.
//
// Each file is packed on its own with a fresh DataPacker into memory, plain:
// the main thread encrypts it on the way into the archive, so salts are
// drawn and data written in file order just as when packing in line. The
// packer sizes its choices (store instead) as if encrypting, so the archive
// does not depend on where the packing ran. With one thread nothing runs
// ahead: take() packs the file there and then, through the same code.
//
// The files packed ahead but not yet taken hold at most aheadBudget bytes
// of input between them; a file larger than fileLimit is not packed ahead
// (the caller packs it in line, streamed).
#pragma once

#include <stdint.h>

#include <vector>

#include "compression_options.h"
#include "packed_data.h"
#include "source_tree.h"
#include "worker_threads.h"

namespace vek::vekpack {

struct PackedAhead {
  PackedData data;             // as DataPacker::write tells it, written: the plain size
  std::vector<uint8_t> bytes;  // the packed data, plain; empty when it is stored
};

class PackAhead {
 public:
  static constexpr uint64_t fileLimit = 8u << 20;
  static constexpr uint64_t aheadBudget = 64u << 20;

  // files: the files to pack ahead, in the order they will be taken.
  // encrypted: the data goes into the archive encrypted.
  PackAhead(const CompressionSettings& settings, bool encrypted, unsigned threads,
            std::vector<const SourceEntry*> files);
  // Stops the workers and waits for them.
  ~PackAhead();
  PackAhead(const PackAhead&) = delete;
  PackAhead& operator=(const PackAhead&) = delete;

  // True for a file given to the constructor that has not been taken yet.
  bool holds(const SourceEntry& source) const;
  // The packed file, once it is ready. Files given before it and not taken
  // are dropped.
  PackedAhead take(const SourceEntry& source);

  // Whether a file may be packed ahead at all.
  static bool suits(const SourceEntry& source) {
    return !source.isDirectory && source.size > 0 && source.size <= fileLimit;
  }

 private:
  struct Job {
    const SourceEntry* source = nullptr;
    bool started = false;
    bool ready = false;
    bool dropped = false;
    PackedAhead result;
  };

  PackedAhead pack(const SourceEntry& source) const;
  void work();
  // Frees a job's place in the budget; with the lock held.
  void release(Job& job);

  CompressionSettings settings_;
  bool encrypted_;
  std::vector<Job> jobs_;
  size_t nextJob_ = 0;    // the first job no worker has started
  size_t firstOpen_ = 0;  // the first job not yet taken or dropped
  uint64_t aheadBytes_ = 0;
  bool stopping_ = false;
  mutable WorkerMutex lock_;
  WorkerCondition changed_;
  std::vector<WorkerThread> workers_;
};

}  // namespace vek::vekpack
