// File times: MS-DOS decoding and encoding, the local record to UTC file time
// conversion with its sub-second remainder, and dates the system must refuse.
#include <gtest/gtest.h>

#include "expected_file_time.h"
#include "extract/file_times.h"

namespace {

using vek::TimeRecord;

// Packs the fields the way the tests read the DOS layout: the year field counts from 1980 (29 is
// 2009) in bits 25 and up, then month, day, hour and minute, and the seconds field in bits 0-4
// holds seconds divided by two (15 is 30 seconds); nothing is masked, so an oversized field spills
// into its neighbour.
uint32_t dosValue(int yearField, int month, int day, int hour, int minute, int secondsField) {
  return (static_cast<uint32_t>(yearField) << 25) | (static_cast<uint32_t>(month) << 21) |
         (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
         (static_cast<uint32_t>(minute) << 5) | static_cast<uint32_t>(secondsField);
}

// The remainder defaults to 0 and is counted in file-time units, the same units the conversion
// adds straight onto the whole-second result.
TimeRecord record(int year, int month, int day, int hour, int minute, int second, uint32_t remainder = 0) {
  return TimeRecord{year, month, day, hour, minute, second, remainder};
}

// Each field is checked with its own EXPECT, so every field that differs is reported, the
// remainder included.
void expectSameTime(const TimeRecord& actual, const TimeRecord& expected) {
  EXPECT_EQ(actual.year, expected.year);
  EXPECT_EQ(actual.month, expected.month);
  EXPECT_EQ(actual.day, expected.day);
  EXPECT_EQ(actual.hour, expected.hour);
  EXPECT_EQ(actual.minute, expected.minute);
  EXPECT_EQ(actual.second, expected.second);
  EXPECT_EQ(actual.remainder, expected.remainder);
}

TEST(FileTimesTest, DosValuesDecodeFieldByField) {
  struct Case {
    uint32_t dos;
    TimeRecord expected;
  };
  const Case cases[] = {
      {dosValue(29, 3, 11, 15, 33, 15), record(2009, 3, 11, 15, 33, 30)},
      {dosValue(0, 1, 1, 0, 0, 0), record(1980, 1, 1, 0, 0, 0)},
      {dosValue(127, 12, 31, 23, 59, 29), record(2107, 12, 31, 23, 59, 58)},
      // No range test: a damaged value comes through as it is.
      {dosValue(5, 0, 0, 31, 63, 31), record(1985, 0, 0, 31, 63, 62)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    // Filled with non-zero values and remainder 77 first, so the case shows that timeFromDos
    // writes every field and sets the remainder back to 0.
    TimeRecord decoded = record(1, 1, 1, 1, 1, 1, 77);
    vek::timeFromDos(&decoded, c.dos);
    expectSameTime(decoded, c.expected);
  }
}

// All four values have in-range fields; the last is 29 February 2024 with a seconds field of 1,
// that is 2 seconds.
TEST(FileTimesTest, DosRoundTripKeepsEveryEvenSecondValue) {
  const uint32_t values[] = {dosValue(29, 3, 11, 15, 33, 15), dosValue(0, 1, 1, 0, 0, 0),
                             dosValue(127, 12, 31, 23, 59, 29), dosValue(44, 2, 29, 12, 0, 1)};
  for (uint32_t value : values) {
    TimeRecord decoded;
    vek::timeFromDos(&decoded, value);
    EXPECT_EQ(vek::timeToDos(decoded), value);
  }
}

// 31 seconds drops the odd second and reads back as 30, 1979 comes back as the earliest DOS
// moment, and 2200 comes back as the latest one, year field 127 with every other field at its top
// value.
TEST(FileTimesTest, DosEncodingRoundsSecondsDownAndClampsTheYear) {
  struct Case {
    TimeRecord input;
    TimeRecord decodedBack;
  };
  const Case cases[] = {
      {record(2009, 3, 11, 15, 33, 31), record(2009, 3, 11, 15, 33, 30)},
      {record(1979, 6, 15, 10, 20, 30), record(1980, 1, 1, 0, 0, 0)},
      {record(2200, 6, 15, 10, 20, 30), record(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.year);
    TimeRecord decoded;
    vek::timeFromDos(&decoded, vek::timeToDos(c.input));
    expectSameTime(decoded, c.decodedBack);
  }
}

TEST(FileTimesTest, LocalRecordConvertsToTheUtcMomentOfTheLocalZone) {
  uint64_t fileTime = 0;
  // The record is read as local time, and the result must match what vektest::expectedFileTime
  // gives for the same fields.
  ASSERT_TRUE(vek::timeToFileTime(record(2009, 3, 11, 15, 33, 30), &fileTime));
  EXPECT_EQ(fileTime, vektest::expectedFileTime(2009, 3, 11, 15, 33, 30));
}

TEST(FileTimesTest, RemainderOfFiveMillionUnitsIsHalfASecondLater) {
  uint64_t whole = 0, withRemainder = 0;
  ASSERT_TRUE(vek::timeToFileTime(record(2012, 7, 4, 8, 15, 20, 0), &whole));
  ASSERT_TRUE(vek::timeToFileTime(record(2012, 7, 4, 8, 15, 20, 5000000), &withRemainder));
  // The two conversions differ only in the remainder, so their difference is exactly the
  // remainder.
  EXPECT_EQ(withRemainder - whole, 5000000u);
}

TEST(FileTimesTest, FileTimeBackToRecordKeepsTheRemainder) {
  // A remainder below one second on the last second of a minute must survive both conversions
  // unchanged.
  const TimeRecord original = record(2016, 10, 2, 23, 4, 59, 1234567);
  uint64_t fileTime = 0;
  ASSERT_TRUE(vek::timeToFileTime(original, &fileTime));
  TimeRecord back;
  vek::timeFromFileTime(&back, fileTime);
  expectSameTime(back, original);
}

TEST(FileTimesTest, DatesOutsideTheCalendarAreNotConverted) {
  // Each of these fails the calendar check in timeToFileTime and yields false.
  const TimeRecord invalid[] = {
      record(2009, 0, 11, 15, 33, 30),   // month 0, as a damaged header gives it
      record(2009, 13, 1, 0, 0, 0),      // month 13
      record(2009, 4, 31, 12, 0, 0),     // 31 April
      record(2009, 2, 29, 12, 0, 0),     // 29 February of a common year
      record(2009, 5, 0, 12, 0, 0),      // day 0
      record(0, 5, 10, 12, 0, 0),        // an unset record
  };
  for (const TimeRecord& r : invalid) {
    SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
    uint64_t fileTime = 0;
    EXPECT_FALSE(vek::timeToFileTime(r, &fileTime));
  }
  uint64_t leapDay = 0;
  // 2008 is a leap year, so 29 February there converts, which shows the 2009 case is refused by
  // the calendar and not by the date itself.
  EXPECT_TRUE(vek::timeToFileTime(record(2008, 2, 29, 12, 0, 0), &leapDay));
}

}  // namespace
