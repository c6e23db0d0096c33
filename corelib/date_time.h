// The library's calendar value: a day number with calendar fields and an
// optional time of day, the local time zone, an English date parser and a
// small format-code language ("yy/mm/dd HH:ii:ss").
#pragma once

#include "corelib/win.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

class DateTime {
 public:
  static constexpr int32_t kNoYear = INT32_MIN;

  // A fresh value: no date (fields 0) and no time (fields -1).
  DateTime() = default;

  // The date alone; an impossible date gives a value without date.
  static DateTime FromDate(int year, int month, int day);
  static DateTime FromDateTime(int year, int month, int day, int hour, int minute, int second);
  static DateTime Now();     // local clock, to the second
  static DateTime NowUtc();  // UTC clock, to the second
  static DateTime FromSystemTime(const SYSTEMTIME& time);
  static DateTime FromFileTime(const FILETIME& time, bool to_local);

  // Date part, time part, zone. Two-digit years take the century nearest to
  // current_year (0: the local clock's year). A failed date leaves no date; a
  // failed time leaves the date in place without time.
  static DateTime Parse(std::string_view text, int current_year = 0);
  static DateTime Parse(std::wstring_view text, int current_year = 0);

  bool DateValid() const;
  bool TimeValid() const;
  bool Valid() const { return DateValid() && TimeValid(); }

  // Seconds since day number 0, time of day included when it is valid.
  int64_t Seconds() const;
  int64_t SecondsSince(const DateTime& earlier) const { return Seconds() - earlier.Seconds(); }
  int64_t MinutesSince(const DateTime& earlier) const { return SecondsSince(earlier) / 60; }

  // Carries run minutes into hours into days. A value without time of day
  // takes only the whole days of minutes and hours; a value without date is
  // left alone.
  void AddMinutes(int64_t minutes);
  void AddHours(int64_t hours);
  void AddDays(int64_t days);

  // Minutes east of UTC at this value (noon for a date without time, now for
  // a value without date).
  int LocalOffset() const;
  void ToLocal();
  void ToUtc();

  // -1, 0, 1; a value without valid date sorts first.
  static int CompareDate(const DateTime& a, const DateTime& b);
  static int Compare(const DateTime& a, const DateTime& b);

  // Empty code: "m/d/y h:ii:ssap"; the date and time forms default to "m/d/y"
  // and "h:ii:ssap".
  std::string Format(std::string_view code = {}) const;
  std::string FormatDate(std::string_view code = {}) const;
  std::string FormatTime(std::string_view code = {}) const;

  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);
  static const char* MonthName(int month);  // 1..12, else ""
  static const char* DayName(int weekday);  // 1 Sunday..7 Saturday, else ""

  int32_t day_number = 0;  // Julian Day Number - 1
  int32_t month = 0;
  int32_t day = 0;
  int32_t year = 0;
  int32_t weekday = 0;  // 1 Sunday .. 7 Saturday
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;

 private:
  void ClearDate();
  bool ComputeDayNumber();        // from year, month, day
  void SetFromDayNumber(int32_t); // year, month, day, weekday
};

// The offset rule of one year's time-zone information (minutes east of UTC)
// for a date; the live offset feeds it the system's rules.
int ZoneOffsetForDate(const TIME_ZONE_INFORMATION& zone, int year, int month, int day);

}  // namespace qx
