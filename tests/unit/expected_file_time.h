// The UTC file time (100 ns units since 1601-01-01) of a local calendar time,
// worked out with the C library's own zone rules, independently of the engine.
#pragma once

#include <stdint.h>

#include <ctime>

namespace vektest {

inline uint64_t expectedFileTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const uint64_t unixEpochAsFileTime = 116444736000000000ull;
  return static_cast<uint64_t>(std::mktime(&local)) * 10000000ull + unixEpochAsFileTime;
}

}  // namespace vektest
