// Time conversions on POSIX. File times are FILETIME values (100 ns units
// since 1601-01-01 UTC); local calendar times go through the C library's zone
// rules (mktime and localtime_r), which apply the offset in force at the
// converted date.
#include <stdlib.h>
#include <string.h>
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

// mktime for a local time; false when the zone rules reject it.
bool localSeconds(const CalendarTime& local, int32_t minute, int32_t second, time_t* seconds) {
  tm fields = {};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // let the zone rules decide
  fields.tm_wday = -1;   // mktime sets it on success; -1 is also a valid result
  *seconds = mktime(&fields);
  return !(*seconds == static_cast<time_t>(-1) && fields.tm_wday == -1);
}

// mktime reads the zone rules anew on every call (a stat of the zone file),
// which would be a system call for every extracted file. The start of the
// last hour converted is kept instead: when the hour's first and last
// second lie 3599 seconds apart, no change of offset falls inside it, and
// every time in it is its start plus minutes and seconds. A change of the
// TZ variable makes the hour convert anew.
constexpr size_t zoneCapacity = 128;

struct ConvertedHour {
  bool valid = false;
  char zone[zoneCapacity] = {};  // the TZ variable it was converted under; "" when unset
  int32_t year = 0, month = 0, day = 0, hour = 0;
  time_t start = 0;
};
thread_local ConvertedHour lastHour;

// The TZ variable, or "" when it is unset; null when it is too long to keep.
const char* currentZone() {
  const char* zone = getenv("TZ");
  if (zone == nullptr) return "";
  return strlen(zone) < zoneCapacity ? zone : nullptr;
}

bool sameHour(const ConvertedHour& cached, const CalendarTime& local, const char* zone) {
  return cached.valid && zone != nullptr && cached.year == local.year && cached.month == local.month &&
         cached.day == local.day && cached.hour == local.hour && strcmp(cached.zone, zone) == 0;
}

bool localTimeToSeconds(const CalendarTime& local, time_t* seconds) {
  const char* zone = currentZone();
  if (!sameHour(lastHour, local, zone)) {
    time_t start = 0, end = 0;
    lastHour.valid = false;
    if (zone != nullptr && localSeconds(local, 0, 0, &start) && localSeconds(local, 59, 59, &end) &&
        end - start == 3599) {
      memcpy(lastHour.zone, zone, strlen(zone) + 1);
      lastHour.valid = true;
      lastHour.year = local.year;
      lastHour.month = local.month;
      lastHour.day = local.day;
      lastHour.hour = local.hour;
      lastHour.start = start;
    }
  }
  if (lastHour.valid) {
    *seconds = lastHour.start + local.minute * 60 + local.second;
    return true;
  }
  return localSeconds(local, local.minute, local.second, seconds);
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
  time_t seconds = 0;
  if (!localTimeToSeconds(local, &seconds)) return false;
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
