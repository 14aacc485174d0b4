// Reading -T / --threads.
#include "thread_option.h"

#include "worker_threads.h"

namespace vek::vekpack {

int takeThreadsOption(const std::vector<std::string>& words, size_t* index, unsigned* threads, std::string* error) {
  const std::string& word = words[*index];
  const std::string longName = "--threads";
  std::string value;
  if (word == "-T" || word == longName) {
    if (*index + 1 >= words.size()) {
      *error = "the option " + word + " needs a value: a number of threads, 0 for all cores";
      return -1;
    }
    value = words[++*index];
  } else if (word.compare(0, longName.size() + 1, longName + "=") == 0) {
    value = word.substr(longName.size() + 1);
  } else if (word.size() > 2 && word.compare(0, 2, "-T") == 0) {
    value = word.substr(2);
  } else {
    return 0;
  }
  unsigned count = 0;
  // Four digits at most keep stoul from overflowing or throwing. "0016" gives 16, while "99999"
  // and "-1" fail these checks and give the error.
  bool number = !value.empty() && value.size() <= 4;
  for (char c : value) {
    if (c < '0' || c > '9') number = false;
  }
  if (number) count = static_cast<unsigned>(std::stoul(value));
  if (!number || count > largestThreadCount) {
    *error = "the thread count \"" + value + "\" is not a number from 0 (all cores) to " +
             std::to_string(largestThreadCount);
    return -1;
  }
  *threads = count;
  return 1;
}

unsigned threadsToUse(unsigned requested) {
  if (requested > 0) return requested;
  // processorCount may report 0 when the count is unknown, so at least one thread is used.
  const unsigned cores = processorCount();
  return cores > 0 ? cores : 1;
}

}  // namespace vek::vekpack
