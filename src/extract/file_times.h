// File times: the broken-down local time record that archive headers fill,
// the MS-DOS date and time, and the UTC file time that the system needs.
#pragma once

#include <stdint.h>

namespace vek {

struct TimeRecord {
  int32_t year;  // 0: unset, holds no time
  int32_t month, day, hour, minute, second;
  uint32_t remainder;  // below one second, in 100 ns units
};

void clearTime(TimeRecord* record);
inline bool isTimeSet(const TimeRecord* record) { return record != nullptr && record->year != 0; }
// Decodes a 32-bit MS-DOS date and time (date in the high half). No field is range-tested.
void timeFromDos(TimeRecord* record, uint32_t dosTime);
// The UTC file time of a set record; false for a date the system cannot represent.
bool timeToFileTime(const TimeRecord& record, uint64_t* fileTime);

// For the packer: a UTC file time to a local record, and a record to MS-DOS form
// (seconds rounded down to even; years before 1980 clamp to 1980-01-01).
void timeFromFileTime(TimeRecord* record, uint64_t fileTime);
uint32_t timeToDos(const TimeRecord& record);

}  // namespace vek
