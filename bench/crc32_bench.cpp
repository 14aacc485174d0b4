// Throughput of crc32Update (the automatic path and the portable table path)
// against zlib's crc32 on the same 1 MiB and 64 MiB buffers in one run. Ends
// with one line per buffer size and path:
//   CRC-32 64 MiB: vek 14.1 GB/s, zlib 2.4 GB/s, ratio 5.9x
// GB/s here is 10^9 bytes per second, the median of the repetitions.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "rate_collector.h"

namespace {

struct BufferSize {
  const char* label;  // for the summary
  const char* tag;    // for benchmark names, which should have no spaces
  size_t bytes;
};
const BufferSize bufferSizes[] = {{"1 MiB", "1MiB", size_t{1} << 20}, {"64 MiB", "64MiB", size_t{64} << 20}};

const std::vector<uint8_t>& testData(size_t bytes) {
  static std::map<size_t, std::vector<uint8_t>> cache;
  auto& data = cache[bytes];
  if (data.empty()) {
    std::mt19937_64 generator(20240601);
    data.resize(bytes);
    for (auto& b : data) b = static_cast<uint8_t>(generator() >> 56);
  }
  return data;
}

void measureVek(benchmark::State& state, size_t bytes, vek::Crc32Path path) {
  const auto& data = testData(bytes);
  if (!vek::crc32UsePath(path)) {
    state.SkipWithError("path not available on this CPU");
    return;
  }
  for (auto _ : state) {
    uint32_t crc = vek::crc32Update(0xFFFFFFFFu, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  vek::crc32UsePath(vek::Crc32Path::automatic);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void measureZlib(benchmark::State& state, size_t bytes) {
  const auto& data = testData(bytes);
  for (auto _ : state) {
    uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

std::string benchmarkName(const char* implementation, const BufferSize& size) {
  return std::string("crc32/") + implementation + "/" + size.tag;
}

// Five repetitions and their median damp the noise of a busy machine.
void configure(benchmark::internal::Benchmark* bench) {
  bench->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.2)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  for (const BufferSize& size : bufferSizes) {
    testData(size.bytes);
    configure(benchmark::RegisterBenchmark(benchmarkName("vek", size).c_str(), measureVek, size.bytes,
                                           vek::Crc32Path::automatic));
    configure(benchmark::RegisterBenchmark(benchmarkName("vek-portable", size).c_str(), measureVek, size.bytes,
                                           vek::Crc32Path::portable));
    configure(benchmark::RegisterBenchmark(benchmarkName("zlib", size).c_str(), measureZlib, size.bytes));
  }
  benchmark::Initialize(&argc, argv);
  RateCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (const char* variant : {"vek-portable", "vek"}) {
    for (const BufferSize& size : bufferSizes) {
      const auto ours = reporter.bytesPerSecond.find(benchmarkName(variant, size));
      const auto theirs = reporter.bytesPerSecond.find(benchmarkName("zlib", size));
      if (ours == reporter.bytesPerSecond.end() || theirs == reporter.bytesPerSecond.end()) continue;
      std::printf("CRC-32%s %s: vek %.1f GB/s, zlib %.1f GB/s, ratio %.1fx\n",
                  std::string(variant) == "vek" ? "" : " portable", size.label, ours->second / 1e9,
                  theirs->second / 1e9, ours->second / theirs->second);
    }
  }
  return 0;
}
