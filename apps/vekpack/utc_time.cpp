// Days to civil dates in the proleptic Gregorian calendar, by whole
// 400-year eras (146097 days each), counted from 0000-03-01 so that the
// leap day falls at the end of a year.
#include "utc_time.h"

#include <stdio.h>

namespace vek::vekpack {
namespace {

constexpr uint64_t unitsPerSecond = 10000000;
// Days from 0000-03-01 to 1601-01-01.
constexpr int64_t daysTo1601 = 584694;

}  // namespace

TimeRecord utcRecordOf(uint64_t fileTime) {
  TimeRecord record;
  const uint64_t seconds = fileTime / unitsPerSecond;
  record.remainder = static_cast<uint32_t>(fileTime % unitsPerSecond);
  const int64_t days = static_cast<int64_t>(seconds / 86400) + daysTo1601;
  const int64_t secondOfDay = static_cast<int64_t>(seconds % 86400);
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  record.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  record.month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  record.year = static_cast<int32_t>(yearOfEra + era * 400 + (record.month <= 2 ? 1 : 0));
  record.hour = static_cast<int32_t>(secondOfDay / 3600);
  record.minute = static_cast<int32_t>(secondOfDay / 60 % 60);
  record.second = static_cast<int32_t>(secondOfDay % 60);
  return record;
}

std::string isoUtcText(uint64_t fileTime) {
  const TimeRecord time = utcRecordOf(fileTime);
  char text[48];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07uZ", time.year, time.month, time.day, time.hour,
           time.minute, time.second, time.remainder);
  return text;
}

}  // namespace vek::vekpack
