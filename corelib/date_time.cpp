// Calendar arithmetic and the local time zone of DateTime.
//
// Day numbers are Julian Day Numbers minus 1: proleptic Julian calendar
// before 15 October 1582, Gregorian from then on, no year 0. The local offset
// uses GetTimeZoneInformationForYear (kernel32, looked up by name, Vista on)
// for the rules of the value's own year, and falls back to the current zone
// state of GetTimeZoneInformation where it is missing.
#include "corelib/date_time.h"

#include "corelib/handles.h"

#include <cstdlib>

namespace qx {
namespace {

constexpr int kGregorianStartJdn = 2299161;  // 15 October 1582
constexpr int kMaxYear = 1000000;            // keeps day numbers in 32 bits

// Rounds towards minus infinity where C++ division rounds towards zero, so negative years, day
// numbers and carries land in the right period: FloorDiv(-1, 24) is -1 and FloorMod(-1, 24) is 23.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsGregorianDate(int year, int month, int day) {
  if (year != 1582) return year > 1582;
  return month > 10 || (month == 10 && day >= 15);
}

// Counts years from March, so the leap day comes last and one formula covers the month lengths. 15
// October 1582 has yy 6382 and mm 7, hence 15 + 214 + 2329430 + 1595 - 63 + 15 - 32045 = 2299161.
// 4 October takes the Julian branch and gives 2299160, so the two calendars join without a gap.
int64_t JdnFromCalendar(int year, int month, int day) {
  const int64_t y = year < 0 ? year + 1 : year;  // 1 BC is astronomical year 0
  // 1 for January and February, which then count as months 10 and 11 of the preceding year, and 0
  // otherwise.
  const int64_t a = FloorDiv(14 - month, 12);
  const int64_t yy = y + 4800 - a;
  const int64_t mm = month + 12 * a - 3;
  const int64_t common = day + FloorDiv(153 * mm + 2, 5) + 365 * yy + FloorDiv(yy, 4);
  if (IsGregorianDate(year, month, day)) return common - FloorDiv(yy, 100) + FloorDiv(yy, 400) - 32045;
  return common - 32083;
}

// Undoes JdnFromCalendar. The Gregorian branch first takes out whole centuries, at 146097 days per
// 400 years, so the rest can share the Julian steps: 1461 days per four years, then 153 days per
// five months counted from March.
void CalendarFromJdn(int64_t jdn, int32_t& year, int32_t& month, int32_t& day) {
  int64_t c = jdn + 32082;
  int64_t centuries = 0;
  if (jdn >= kGregorianStartJdn) {
    const int64_t a = jdn + 32044;
    const int64_t b = FloorDiv(4 * a + 3, 146097);
    c = a - FloorDiv(146097 * b, 4);
    centuries = 100 * b;
  }
  const int64_t d = FloorDiv(4 * c + 3, 1461);
  const int64_t e = c - FloorDiv(1461 * d, 4);
  const int64_t m = FloorDiv(5 * e + 2, 153);
  day = int32_t(e - FloorDiv(153 * m + 2, 5) + 1);
  // m runs from 0 for March to 11 for February. m / 10 is 1 for the last two, which makes them
  // January and February of the following year.
  month = int32_t(m + 3 - 12 * (m / 10));
  const int64_t y = centuries + d - 4800 + m / 10;
  year = int32_t(y <= 0 ? y - 1 : y);
}

// The day of month a week-of-month rule names (wDay 5 = the last such weekday).
int RuleDay(const SYSTEMTIME& rule, int year) {
  const DateTime first = DateTime::FromDate(year, rule.wMonth, 1);
  if (!first.DateValid()) return 0;
  const int first_weekday = first.weekday - 1;  // 0 Sunday, as in SYSTEMTIME
  // For the second Sunday of March 2024 the 1st is a Friday (5), so d = 1 + 2 + 7 = 10. The last
  // Sunday of October 2024 starts as 6 + 28 = 34, and the loop brings it back to 27.
  int d = 1 + (rule.wDayOfWeek - first_weekday + 7) % 7 + (rule.wDay - 1) * 7;
  const int length = DateTime::DaysInMonth(year, rule.wMonth);
  while (d > length) d -= 7;
  return d;
}

// Orders the dates of a year by one integer. 32 exceeds the longest month, so 31 March (127) stays
// below 1 April (129).
int DayKey(int month, int day) { return month * 32 + day; }

}  // namespace

bool DateTime::IsLeapYear(int year) {
  // Testing the year alone is enough, since 1582 is no leap year under either rule. 1500 counts as
  // leap, 1700 does not.
  if (year < 1582) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateTime::DaysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

const char* DateTime::MonthName(int month) {
  static constexpr const char* kNames[12] = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

const char* DateTime::DayName(int weekday) {
  static constexpr const char* kNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
  return weekday >= 1 && weekday <= 7 ? kNames[weekday - 1] : "";
}

DateTime DateTime::FromDate(int year, int month, int day) {
  DateTime value;
  value.year = year;
  value.month = month;
  value.day = day;
  if (!value.ComputeDayNumber()) value.ClearDate();
  return value;
}

DateTime DateTime::FromDateTime(int year, int month, int day, int hour, int minute, int second) {
  DateTime value = FromDate(year, month, day);
  value.hour = hour;
  value.minute = minute;
  value.second = second;
  if (!value.TimeValid()) value.hour = value.minute = value.second = -1;
  return value;
}

DateTime DateTime::FromSystemTime(const SYSTEMTIME& t) {
  return FromDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

DateTime DateTime::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FromSystemTime(t);
}

DateTime DateTime::NowUtc() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  return FromSystemTime(t);
}

DateTime DateTime::FromFileTime(const FILETIME& time, bool to_local) {
  SYSTEMTIME utc;
  if (!FileTimeToSystemTime(&time, &utc)) return DateTime();
  if (!to_local) return FromSystemTime(utc);
  SYSTEMTIME local;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return DateTime();
  return FromSystemTime(local);
}

bool DateTime::DateValid() const {
  return year != kNoYear && month >= 1 && month <= 12 && weekday >= 1 && weekday <= 7 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool DateTime::TimeValid() const {
  // The unsigned casts turn -1, the mark for no time, into a huge number, so one comparison per
  // field rejects it.
  return unsigned(hour) <= 23 && unsigned(minute) <= 59 && unsigned(second) <= 59;
}

void DateTime::ClearDate() { day_number = month = day = year = weekday = 0; }

bool DateTime::ComputeDayNumber() {
  // kNoYear is tested before std::abs because it is INT32_MIN, whose absolute value does not fit
  // an int.
  if (year == 0 || year == kNoYear || std::abs(year) > kMaxYear) return false;
  // DaysInMonth gives 0 for a month outside 1 to 12, so this test rejects bad months as well.
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  // Rewriting the fields from the number normalises the ten dates skipped in October 1582: the 5th
  // is counted as Julian, gets 2299161 and comes back as the 15th.
  SetFromDayNumber(int32_t(JdnFromCalendar(year, month, day) - 1));
  return true;
}

void DateTime::SetFromDayNumber(int32_t number) {
  day_number = number;
  CalendarFromJdn(int64_t(number) + 1, year, month, day);
  // Julian Day 0 was a Monday: number -1 gives FloorMod(1, 7) + 1 = 2.
  weekday = int32_t(FloorMod(int64_t(number) + 2, 7) + 1);
}

int64_t DateTime::Seconds() const {
  int64_t seconds = int64_t(day_number) * 86400;
  if (TimeValid()) seconds += hour * 3600 + minute * 60 + second;
  return seconds;
}

// A target outside the years -1000000 to 1000000 leaves the value unchanged. The limits are
// computed once, on first use; FromDate does not lead back here, so that initialisation cannot
// recurse.
void DateTime::AddDays(int64_t days) {
  if (!DateValid()) return;
  const int64_t number = int64_t(day_number) + days;
  static const int32_t lowest = FromDate(-kMaxYear, 1, 1).day_number;
  static const int32_t highest = FromDate(kMaxYear, 12, 31).day_number;
  if (number < lowest || number > highest) return;
  SetFromDayNumber(int32_t(number));
}

void DateTime::AddHours(int64_t hours) {
  if (!DateValid()) return;
  // This division truncates, so -23 hours leave a date without time where it is, while -24 move it
  // back one day.
  if (!TimeValid()) return AddDays(hours / 24);
  const int64_t total = hour + hours;
  hour = int32_t(FloorMod(total, 24));
  AddDays(FloorDiv(total, 24));
}

// Minute 10 minus 15 gives total -5: minute becomes 55 and AddHours gets -1, which may in turn
// carry into AddDays.
void DateTime::AddMinutes(int64_t minutes) {
  if (!DateValid()) return;
  if (!TimeValid()) return AddDays(minutes / 1440);
  const int64_t total = minute + minutes;
  minute = int32_t(FloorMod(total, 60));
  AddHours(FloorDiv(total, 60));
}

// Windows defines UTC as local time plus bias, so the sum is negated: bias 300 with daylight bias
// -60 yields -240 in summer. The rules' hour is not consulted, so a change day belongs wholly to
// the period it starts.
int ZoneOffsetForDate(const TIME_ZONE_INFORMATION& zone, int year, int month, int day) {
  const bool has_standard = zone.StandardDate.wMonth != 0;
  if (!has_standard) return -zone.Bias;
  // wYear 0 marks a weekday rule that recurs yearly. Rules with absolute dates get the standard
  // offset.
  const bool weekly_rules = zone.DaylightDate.wMonth != 0 && zone.DaylightDate.wYear == 0 &&
                            zone.StandardDate.wYear == 0;
  if (weekly_rules) {
    const int daylight_start = DayKey(zone.DaylightDate.wMonth, RuleDay(zone.DaylightDate, year));
    const int standard_start = DayKey(zone.StandardDate.wMonth, RuleDay(zone.StandardDate, year));
    const int today = DayKey(month, day);
    // Southern-hemisphere zones start daylight time late in the year and end
    // it early in the next: there the daylight span wraps round the new year.
    const bool daylight = daylight_start <= standard_start
                              ? today >= daylight_start && today < standard_start
                              : today >= daylight_start || today < standard_start;
    if (daylight) return -(zone.Bias + zone.DaylightBias);
  }
  return -(zone.Bias + zone.StandardBias);
}

int DateTime::LocalOffset() const {
  const DateTime at = DateValid() ? *this : Now();
  using PerYearFn = BOOL(WINAPI*)(USHORT, PDYNAMIC_TIME_ZONE_INFORMATION, LPTIME_ZONE_INFORMATION);
  static const PerYearFn per_year = LookupFunction<PerYearFn>(L"kernel32.dll", "GetTimeZoneInformationForYear");
  TIME_ZONE_INFORMATION zone{};
  // The range check keeps the year from being cut by the cast to USHORT. The null argument selects
  // the current zone.
  if (per_year && at.year >= 1 && at.year <= 65535 && per_year(USHORT(at.year), nullptr, &zone))
    return ZoneOffsetForDate(zone, at.year, at.month, at.day);
  switch (GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_DAYLIGHT: return -(zone.Bias + zone.DaylightBias);
    case TIME_ZONE_ID_INVALID: return 0;
    default: return -(zone.Bias + zone.StandardBias);
  }
}

void DateTime::ToLocal() {
  if (Valid()) AddMinutes(LocalOffset());
}

void DateTime::ToUtc() {
  if (Valid()) AddMinutes(-LocalOffset());
}

int DateTime::CompareDate(const DateTime& a, const DateTime& b) {
  const bool av = a.DateValid(), bv = b.DateValid();
  if (av != bv) return av ? 1 : -1;
  if (!av || a.day_number == b.day_number) return 0;
  return a.day_number < b.day_number ? -1 : 1;
}

int DateTime::Compare(const DateTime& a, const DateTime& b) {
  // When the dates tie and a has none, b has none either, and the times are ignored. On a shared
  // valid date, a value without time sorts before one with time.
  if (const int by_date = CompareDate(a, b); by_date != 0 || !a.DateValid()) return by_date;
  const bool at = a.TimeValid(), bt = b.TimeValid();
  if (at != bt) return at ? 1 : -1;
  const int64_t as = a.Seconds(), bs = b.Seconds();
  return as == bs ? 0 : (as < bs ? -1 : 1);
}

}  // namespace qx
