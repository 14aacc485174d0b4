// File times: MS-DOS date and time to and from the broken-down local record,
// and the record to and from the UTC file time the system stores.
#include "extract/file_times.h"

#include "platform/platform.h"

namespace vek {

namespace {

// The range an MS-DOS date can hold: its year field has seven bits.
constexpr int32_t dosFirstYear = 1980;
constexpr int32_t dosLastYear = dosFirstYear + 127;

}  // namespace

void clearTime(TimeRecord* record) { record->year = 0; }

void timeFromDos(TimeRecord* record, uint32_t dosTime) {
  record->second = static_cast<int32_t>(dosTime & 0x1F) * 2;
  record->minute = static_cast<int32_t>((dosTime >> 5) & 0x3F);
  record->hour = static_cast<int32_t>((dosTime >> 11) & 0x1F);
  record->day = static_cast<int32_t>((dosTime >> 16) & 0x1F);
  record->month = static_cast<int32_t>((dosTime >> 21) & 0x0F);
  record->year = static_cast<int32_t>(dosTime >> 25) + dosFirstYear;
  record->remainder = 0;
}

bool timeToFileTime(const TimeRecord& record, uint64_t* fileTime) {
  if (record.year == 0) return false;
  platform::CalendarTime local;
  local.year = record.year;
  local.month = record.month;
  local.day = record.day;
  local.hour = record.hour;
  local.minute = record.minute;
  local.second = record.second;
  return platform::localTimeToFileTime(local, record.remainder, fileTime);
}

void timeFromFileTime(TimeRecord* record, uint64_t fileTime) {
  platform::CalendarTime local;
  uint32_t remainder = 0;
  if (!platform::fileTimeToLocalTime(fileTime, &local, &remainder)) {
    clearTime(record);
    return;
  }
  record->year = local.year;
  record->month = local.month;
  record->day = local.day;
  record->hour = local.hour;
  record->minute = local.minute;
  record->second = local.second;
  record->remainder = remainder;
}

uint32_t timeToDos(const TimeRecord& record) {
  if (record.year < dosFirstYear) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (record.year > dosLastYear) {
    // 2107-12-31 23:59:58, the last moment the format holds.
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  return (static_cast<uint32_t>(record.year - dosFirstYear) << 25) |
         ((static_cast<uint32_t>(record.month) & 0x0F) << 21) |
         ((static_cast<uint32_t>(record.day) & 0x1F) << 16) |
         ((static_cast<uint32_t>(record.hour) & 0x1F) << 11) |
         ((static_cast<uint32_t>(record.minute) & 0x3F) << 5) |
         ((static_cast<uint32_t>(record.second) / 2) & 0x1F);
}

}  // namespace vek
