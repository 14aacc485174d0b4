// A Google Benchmark reporter that prints as usual and keeps the median
// throughput of each benchmark, so that a program can end with its ratio
// lines against the reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateCollector : public benchmark::ConsoleReporter {
 public:
  // Bytes per second by benchmark function name.
  std::map<std::string, double> bytesPerSecond;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const auto counter = run.counters.find("bytes_per_second");
      if (counter != run.counters.end()) bytesPerSecond[run.run_name.function_name] = counter->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 for a benchmark that did not run (filtered out or failed).
  double rate(const std::string& name) const {
    const auto found = bytesPerSecond.find(name);
    return found == bytesPerSecond.end() ? 0 : found->second;
  }
};
