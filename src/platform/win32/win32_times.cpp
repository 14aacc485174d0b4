// Time conversions on Win32: a local calendar time becomes a FILETIME through
// SystemTimeToFileTime and LocalFileTimeToFileTime, which apply the zone
// offset in force now rather than the one of the converted date.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_support.h"

namespace vek {
namespace platform {

namespace {

constexpr uint64_t unitsPerSecond = 10000000;

// SYSTEMTIME fields are 16-bit: a larger value must not wrap into a valid one.
bool fitsWord(int32_t value) { return value >= 0 && value <= 0xFFFF; }

}  // namespace

bool localTimeToFileTime(const CalendarTime& local, uint32_t remainder, uint64_t* utc) {
  if (!fitsWord(local.year) || !fitsWord(local.month) || !fitsWord(local.day) || !fitsWord(local.hour) ||
      !fitsWord(local.minute) || !fitsWord(local.second)) {
    return false;
  }
  SYSTEMTIME fields = {};
  fields.wYear = static_cast<WORD>(local.year);
  fields.wMonth = static_cast<WORD>(local.month);
  fields.wDay = static_cast<WORD>(local.day);
  fields.wHour = static_cast<WORD>(local.hour);
  fields.wMinute = static_cast<WORD>(local.minute);
  fields.wSecond = static_cast<WORD>(local.second);
  FILETIME localTime;
  if (!SystemTimeToFileTime(&fields, &localTime)) return false;
  FILETIME withRemainder = win32::toFileTime(win32::fromFileTime(localTime) + remainder);
  FILETIME result;
  if (!LocalFileTimeToFileTime(&withRemainder, &result)) return false;
  *utc = win32::fromFileTime(result);
  return true;
}

bool fileTimeToLocalTime(uint64_t utc, CalendarTime* local, uint32_t* remainder) {
  FILETIME universal = win32::toFileTime(utc);
  FILETIME localTime;
  SYSTEMTIME fields;
  if (!FileTimeToLocalFileTime(&universal, &localTime) || !FileTimeToSystemTime(&localTime, &fields)) return false;
  local->year = fields.wYear;
  local->month = fields.wMonth;
  local->day = fields.wDay;
  local->hour = fields.wHour;
  local->minute = fields.wMinute;
  local->second = fields.wSecond;
  if (remainder != nullptr) *remainder = static_cast<uint32_t>(win32::fromFileTime(localTime) % unitsPerSecond);
  return true;
}

uint64_t currentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return win32::fromFileTime(now);
}

}  // namespace platform
}  // namespace vek
