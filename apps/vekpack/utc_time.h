// UTC calendar fields of a file time, computed without the system's time
// zone rules, so that they come out the same on every machine.
#pragma once

#include <stdint.h>

#include <string>

#include "extract/file_times.h"

namespace vek::vekpack {

// fileTime: 100 ns units since 1601-01-01 UTC. The record's remainder is
// the part below one second.
TimeRecord utcRecordOf(uint64_t fileTime);

// ISO 8601 in UTC with the 100 ns remainder: "2024-05-01T12:30:05.1234567Z".
std::string isoUtcText(uint64_t fileTime);

// The file time of seconds since 1970-01-01 UTC (the Unix epoch).
constexpr uint64_t fileTimeOfUnixSeconds(uint64_t seconds) { return (seconds + 11644473600ull) * 10000000ull; }

}  // namespace vek::vekpack
