// Time conversions on POSIX. File times are FILETIME values (100 ns units
// since 1601-01-01 UTC); local calendar times go through the C library's zone
// rules (mktime and localtime_r), which apply the offset in force at the
// converted date.
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/posix_support.h"

namespace vek {
namespace platform {

namespace {

constexpr int64_t unitsPerSecond = 10000000;
constexpr int64_t secondsFrom1601To1970 = 11644473600LL;
// SYSTEMTIME's range; FILETIME itself starts in 1601.
constexpr int32_t firstYear = 1601;
constexpr int32_t lastYear = 30827;

bool isLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t daysInMonth(int32_t year, int32_t month) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The checks SystemTimeToFileTime makes. Done on the fields rather than by
// comparing mktime's normalised result, which would also reject the valid
// local times that a daylight-saving change skips.
bool isValidCalendarTime(const CalendarTime& time) {
  if (time.year < firstYear || time.year > lastYear) return false;
  if (time.month < 1 || time.month > 12) return false;
  if (time.day < 1 || time.day > daysInMonth(time.year, time.month)) return false;
  return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59;
}

}  // namespace

namespace posix {

timespec fileTimeToTimespec(uint64_t fileTime) {
  // Splitting the unsigned count before moving the epoch keeps the
  // nanosecond part in 0..999999999 for times before 1970 too.
  int64_t seconds = static_cast<int64_t>(fileTime / unitsPerSecond) - secondsFrom1601To1970;
  int64_t units = static_cast<int64_t>(fileTime % unitsPerSecond);
  timespec result;
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(units * 100);
  return result;
}

uint64_t timespecToFileTime(const timespec& time) {
  int64_t seconds = static_cast<int64_t>(time.tv_sec) + secondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * unitsPerSecond + static_cast<uint64_t>(time.tv_nsec / 100);
}

}  // namespace posix

bool localTimeToFileTime(const CalendarTime& local, uint32_t remainder, uint64_t* utc) {
  if (!isValidCalendarTime(local)) return false;
  tm fields = {};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  fields.tm_isdst = -1;  // let the zone rules decide
  fields.tm_wday = -1;   // mktime sets it on success; -1 is also a valid result
  time_t seconds = mktime(&fields);
  if (seconds == static_cast<time_t>(-1) && fields.tm_wday == -1) return false;
  int64_t since1601 = static_cast<int64_t>(seconds) + secondsFrom1601To1970;
  if (since1601 < 0) return false;
  *utc = static_cast<uint64_t>(since1601) * unitsPerSecond + remainder;
  return true;
}

bool fileTimeToLocalTime(uint64_t utc, CalendarTime* local, uint32_t* remainder) {
  timespec moment = posix::fileTimeToTimespec(utc);
  tm fields;
  if (localtime_r(&moment.tv_sec, &fields) == nullptr) return false;
  local->year = fields.tm_year + 1900;
  local->month = fields.tm_mon + 1;
  local->day = fields.tm_mday;
  local->hour = fields.tm_hour;
  local->minute = fields.tm_min;
  local->second = fields.tm_sec;
  if (remainder != nullptr) *remainder = static_cast<uint32_t>(utc % unitsPerSecond);
  return true;
}

uint64_t currentFileTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return posix::timespecToFileTime(now);
}

}  // namespace platform
}  // namespace vek
