// -T N / --threads N of `vekpack a`: how many threads pack separate files
// ahead of the one being written. 0 (the default) means one per core.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace vek::vekpack {

// The largest count -T takes; more threads than this only cost memory.
constexpr unsigned largestThreadCount = 256;

// -T N, -TN, --threads N or --threads=N. Returns 1 when words[*index] is one
// of them (*index then points at the last word used), 0 for another word,
// -1 with *error for a missing or bad count.
int takeThreadsOption(const std::vector<std::string>& words, size_t* index, unsigned* threads, std::string* error);

// The threads a run uses for a count given with -T: 0 means all cores.
unsigned threadsToUse(unsigned requested);

}  // namespace vek::vekpack
