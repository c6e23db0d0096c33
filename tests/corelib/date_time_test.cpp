/*
 * Tests DateTime from its calendar arithmetic up to text and time zones. A value holds a date and
 * a time of day that can each be absent, and the tests check that arithmetic, comparison,
 * formatting and parsing respect this. Parsing gets a fixed current year so that two-digit years
 * give the same result whenever the tests run. Zone rules are checked with hand-made zones, while
 * the tests of local time compare against the offset of the machine they run on.
 */
#include "corelib/date_time.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

constexpr int kThisYear = 2024;  // the parser's "current year" in these tests

struct Ymd {
  int year, month, day;
};

// Returns void because ASSERT_TRUE requires it. A failed assertion leaves only this helper, so the
// caller's later checks still run.
void ExpectDate(const DateTime& v, Ymd expected) {
  ASSERT_TRUE(v.DateValid());
  EXPECT_EQ(v.year, expected.year);
  EXPECT_EQ(v.month, expected.month);
  EXPECT_EQ(v.day, expected.day);
}

TEST(DateTime, FreshValueHasNeitherDateNorTime) {
  const DateTime v;
  EXPECT_FALSE(v.DateValid());
  EXPECT_FALSE(v.TimeValid());
  EXPECT_EQ(v.year, 0);
  // Midnight is hour 0, so a missing time needs -1 to be told apart from it.
  EXPECT_EQ(v.hour, -1);
  EXPECT_EQ(v.minute, -1);
  EXPECT_EQ(v.second, -1);
}

TEST(DateTime, DayNumberIsJulianDayNumberMinusOne) {
  const struct {
    Ymd date;
    int32_t jdn;
    int weekday;
  } cases[] = {
      {{2000, 1, 1}, 2451545, 7},      // Saturday
      {{2020, 8, 24}, 2459086, 2},     // Monday
      {{1582, 10, 15}, 2299161, 6},    // first Gregorian day, a Friday
      {{1582, 10, 4}, 2299160, 5},     // last Julian day, a Thursday
      {{1, 1, 1}, 1721424, 7},         // proleptic Julian
      {{-1, 12, 31}, 1721423, 6},      // 1 BC: no year 0 between
      {{-4713, 1, 1}, 0, 2},           // the epoch of the Julian day count
      {{1900, 3, 1}, 2415080, 5},
  };
  for (const auto& c : cases) {
    const DateTime v = DateTime::FromDate(c.date.year, c.date.month, c.date.day);
    ASSERT_TRUE(v.DateValid()) << c.date.year;
    // The table holds the usual Julian day numbers, one more than what is stored: 1 January 2000
    // is 2451545 there and 2451544 in day_number.
    EXPECT_EQ(v.day_number, c.jdn - 1) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    // Weekdays run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(v.weekday, c.weekday) << c.date.year;
  }
}

TEST(DateTime, AddDaysRoundTripsThroughTheReform) {
  DateTime v = DateTime::FromDate(1582, 10, 4);
  // The ten dates between 4 and 15 October 1582 do not exist, and the day numbers on both sides
  // are neighbours, so one day added crosses the gap.
  v.AddDays(1);
  ExpectDate(v, {1582, 10, 15});
  v.AddDays(-1);
  ExpectDate(v, {1582, 10, 4});
  v = DateTime::FromDate(-1, 12, 31);
  v.AddDays(1);
  ExpectDate(v, {1, 1, 1});
}

TEST(DateTime, ValidityFollowsMonthLengthsAndLeapRules) {
  const struct {
    Ymd date;
    bool valid;
  } cases[] = {
      {{2020, 2, 29}, true},  {{2021, 2, 29}, false}, {{1900, 2, 29}, false}, {{2000, 2, 29}, true},
      {{1500, 2, 29}, true},  // Julian: every fourth year
      {{2020, 4, 31}, false}, {{2020, 13, 1}, false}, {{2020, 0, 1}, false},  {{2020, 1, 0}, false},
      {{0, 1, 1}, false},     // there is no year 0
  };
  // Since the reform a century year is a leap year only if 400 divides it, so 29 February exists
  // in 2000 but not in 1900. In 1500 the Julian rule still holds.
  for (const auto& c : cases) {
    EXPECT_EQ(DateTime::FromDate(c.date.year, c.date.month, c.date.day).DateValid(), c.valid)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
  // A time can be valid without a date.
  DateTime time_only;
  time_only.hour = 23;
  time_only.minute = 59;
  time_only.second = 59;
  EXPECT_TRUE(time_only.TimeValid());
  time_only.hour = 24;
  EXPECT_FALSE(time_only.TimeValid());
}

TEST(DateTime, AddMinutesCarriesIntoHoursAndDays) {
  DateTime v = DateTime::FromDateTime(2020, 12, 31, 23, 50, 7);
  // 23:50:07 plus 15 minutes passes midnight on the last day of the year, so day, month and year
  // all change while the seconds stay.
  v.AddMinutes(15);
  ExpectDate(v, {2021, 1, 1});
  EXPECT_EQ(v.hour, 0);
  EXPECT_EQ(v.minute, 5);
  EXPECT_EQ(v.second, 7);
  v.AddMinutes(-6);
  ExpectDate(v, {2020, 12, 31});
  EXPECT_EQ(v.hour, 23);
  EXPECT_EQ(v.minute, 59);
  // 49 hours are two days and one hour: 23:59 on 31 December becomes 00:59 on 3 January.
  v.AddHours(49);
  ExpectDate(v, {2021, 1, 3});
  EXPECT_EQ(v.hour, 0);
  EXPECT_EQ(v.weekday, 1);  // Sunday
}

TEST(DateTime, SecondsAndDifferences) {
  const DateTime a = DateTime::FromDateTime(2020, 8, 24, 16, 50, 3);
  const DateTime b = DateTime::FromDateTime(2020, 8, 25, 16, 51, 4);
  EXPECT_EQ(b.SecondsSince(a), 86400 + 61);
  // The difference is 86461 seconds, which is 1441 minutes and one second; the odd second is
  // dropped.
  EXPECT_EQ(b.MinutesSince(a), 1441);
  // A date without a time counts from midnight, so the -1 of its missing hour must not enter the
  // sum.
  EXPECT_EQ(DateTime::FromDate(2020, 8, 24).Seconds(), int64_t(2459085) * 86400);
}

TEST(DateTime, InvalidSortsFirst) {
  const DateTime none;
  const DateTime day = DateTime::FromDate(2020, 8, 24);
  const DateTime morning = DateTime::FromDateTime(2020, 8, 24, 9, 0, 0);
  const DateTime evening = DateTime::FromDateTime(2020, 8, 24, 21, 0, 0);
  EXPECT_EQ(DateTime::Compare(none, day), -1);
  EXPECT_EQ(DateTime::Compare(day, none), 1);
  EXPECT_EQ(DateTime::Compare(none, DateTime()), 0);
  // CompareDate ignores the time of day, which Compare uses to order the same two values.
  EXPECT_EQ(DateTime::CompareDate(morning, evening), 0);
  EXPECT_EQ(DateTime::Compare(morning, evening), -1);
  EXPECT_EQ(DateTime::Compare(day, morning), -1);  // no time before a time
  EXPECT_EQ(DateTime::CompareDate(DateTime::FromDate(2020, 8, 23), day), -1);
}

TEST(DateTime, FormatCodes) {
  const DateTime v = DateTime::FromDateTime(2020, 8, 4, 16, 5, 3);  // a Tuesday
  const struct {
    const char* code;
    const char* text;
  } cases[] = {
      {"yymmdd", "20200804"},
      {"yy/mm/dd HH:ii:ss", "2020/08/04 16:05:03"},
      {"", "8/4/20 4:05:03p"},
      {"m/d/y h:ii:ssap", "8/4/20 4:05:03p"},
      {"d dd D DD", "4 04 4th Fourth"},
      {"M MM", "Aug August"},
      {"y yy", "20 2020"},
      {"Y|YY", "Twenty|Twenty Twenty"},
      {"w ww W WW", "3 03 Tue Tuesday"},
      {"H HH h hh", "16 16 4 04"},
      {"i ii s ss", "5 05 3 03"},
      {"ap AP", "p p.m."},
      {"a A x, q!", "a A x, q!"},  // lone a/A and other characters are copied
  };
  // Codes are case-sensitive and take the longest form, so D gives 4th and DD gives Fourth. An
  // empty code stands for the short date and time, the same text as m/d/y h:ii:ssap.
  for (const auto& c : cases) EXPECT_EQ(v.Format(c.code), c.text) << c.code;
  EXPECT_EQ(v.FormatDate(), "8/4/20");
  EXPECT_EQ(v.FormatTime(), "4:05:03p");
}

TEST(DateTime, FormatEdgeCases) {
  const struct {
    DateTime value;
    const char* code;
    const char* text;
  } cases[] = {
      {DateTime::FromDate(2020, 8, 11), "D", "11th"},
      {DateTime::FromDate(2020, 8, 12), "D", "12th"},
      {DateTime::FromDate(2020, 8, 13), "D", "13th"},
      {DateTime::FromDate(2020, 8, 22), "D", "22nd"},
      {DateTime::FromDate(2020, 8, 31), "D DD", "31st Thirty First"},
      {DateTime::FromDate(2005, 1, 1), "Y", "Oh Five"},
      {DateTime::FromDate(2000, 1, 1), "Y|YY", "Oh Zero|Two Thousand"},
      {DateTime::FromDate(1999, 1, 1), "YY", "Nineteen Ninety Nine"},
      {DateTime::FromDate(1905, 1, 1), "YY", "Nineteen Oh Five"},
      {DateTime::FromDateTime(2020, 1, 1, 0, 30, 0), "h ap AP", "12 a a.m."},
      {DateTime::FromDateTime(2020, 1, 1, 12, 30, 0), "h ap AP", "12 p p.m."},
      {DateTime::FromDateTime(2020, 1, 1, 11, 59, 0), "hh AP", "11 a.m."},
  };
  // The teens 11 to 13 take "th" although 22 and 31 follow their last digit. Hours 0 and 12 both
  // print as 12, and only the a or p tells them apart.
  for (const auto& c : cases) EXPECT_EQ(c.value.Format(c.code), c.text) << c.code;
}

TEST(DateTime, FormatOffsetCode) {
  const DateTime v = DateTime::FromDateTime(2020, 8, 24, 12, 0, 0);
  const int offset = v.LocalOffset();
  char expected[16];
  // The sign is printed apart from the absolute value: an offset of -210 minutes must read -0330.
  std::snprintf(expected, sizeof expected, "%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  EXPECT_EQ(v.Format("b"), expected);
}

struct ParseCase {
  const char* text;
  Ymd date;          // year 0: no date expected
  int hour, minute, second;  // -1: no time expected
};

TEST(DateTimeParse, Forms) {
  // Numeric dates put the month first unless they begin with a four-digit year, and a missing day
  // becomes 1. With am, 12:30 is hour 0; with pm it stays 12.
  const ParseCase cases[] = {
      {"August 24, 2020 4:50 pm", {2020, 8, 24}, 16, 50, 0},
      {"Mon, 24 Aug 2020 16:50:03 +0000", {2020, 8, 24}, 16, 50, 3},
      {"2020-08-24", {2020, 8, 24}, -1, -1, -1},
      {"8/24/2020", {2020, 8, 24}, -1, -1, -1},
      {"8/24/20", {2020, 8, 24}, -1, -1, -1},
      {"Aug 2020", {2020, 8, 1}, -1, -1, -1},
      {"Aug 24th, 2020", {2020, 8, 24}, -1, -1, -1},
      {"aug 2nd 2020", {2020, 8, 2}, -1, -1, -1},
      {"Monday, August 24 2020", {2020, 8, 24}, -1, -1, -1},
      {"24-Aug-2020", {2020, 8, 24}, -1, -1, -1},
      {"8/2020", {2020, 8, 1}, -1, -1, -1},
      {"Aug 2020 16:50", {2020, 8, 1}, 16, 50, 0},
      {"8/24/2020 12:30 am", {2020, 8, 24}, 0, 30, 0},
      {"8/24/2020 12:30 pm", {2020, 8, 24}, 12, 30, 0},
      {"8/24/2020 4:50pm", {2020, 8, 24}, 16, 50, 0},
      {"8/24/2020 4:50 A.M.", {2020, 8, 24}, 4, 50, 0},
      {"8/24/2020, 16:50:03", {2020, 8, 24}, 16, 50, 3},
      {"2020/8/24 25:00", {2020, 8, 24}, -1, -1, -1},  // a bad time leaves the date
      {"8/24/2020 16", {2020, 8, 24}, -1, -1, -1},      // an hour needs its minutes
      {"  8.24.2020", {2020, 8, 24}, -1, -1, -1},
      {"24.08.2020", {0, 0, 0}, -1, -1, -1},  // month 24
      {"2020", {0, 0, 0}, -1, -1, -1},        // a lone number
      {"Foo 24 2020", {0, 0, 0}, -1, -1, -1},
      {"", {0, 0, 0}, -1, -1, -1},
      {"2/30/2020", {0, 0, 0}, -1, -1, -1},
  };
  for (const ParseCase& c : cases) {
    const DateTime v = DateTime::Parse(c.text, kThisYear);
    SCOPED_TRACE(c.text);
    if (c.date.year == 0) {
      EXPECT_FALSE(v.DateValid());
      // A failed parse must not leave a half-computed day number behind.
      EXPECT_EQ(v.day_number, 0);
      continue;
    }
    ExpectDate(v, c.date);
    EXPECT_EQ(v.hour, c.hour);
    EXPECT_EQ(v.minute, c.minute);
    EXPECT_EQ(v.second, c.second);
  }
}

TEST(DateTimeParse, TwoDigitYearsTakeTheNearestCentury) {
  const struct {
    const char* text;
    int current_year;
    int year;
  } cases[] = {
      {"1/2/20", 2024, 2020}, {"1/2/75", 2024, 1975}, {"1/2/74", 2024, 2074},  // tie: the later
      {"1/2/99", 2001, 1999}, {"1/2/05", 2098, 2105}, {"1/2/100", 2024, 2000},
      {"1/2/101", 2024, 101},
  };
  // Seen from 2024, the year 75 is 49 years back as 1975 and 51 ahead as 2075, so the past wins;
  // 74 is 50 away both ways. Seen from 2098, 05 means 2105. A written 100 is still moved to the
  // nearest century, while 101 is taken literally.
  for (const auto& c : cases) {
    const DateTime v = DateTime::Parse(c.text, c.current_year);
    ASSERT_TRUE(v.DateValid()) << c.text;
    EXPECT_EQ(v.year, c.year) << c.text << " in " << c.current_year;
  }
}

TEST(DateTimeParse, ZoneOffsetShiftsToLocalTime) {
  const DateTime v = DateTime::Parse("Mon, 24 Aug 2020 16:50:03 +0200", kThisYear);
  DateTime expected = DateTime::FromDateTime(2020, 8, 24, 16, 50, 3);
  // Text at +0200 is 120 minutes ahead of UTC, so subtracting 120 gives UTC and adding the local
  // offset gives local time.
  expected.AddMinutes(expected.LocalOffset() - 120);
  ASSERT_TRUE(v.Valid());
  EXPECT_EQ(DateTime::Compare(v, expected), 0) << v.Format("yy/mm/dd HH:ii:ss");

  const DateTime west = DateTime::Parse("24 Aug 2020 16:50:03 -0130", kThisYear);
  expected = DateTime::FromDateTime(2020, 8, 24, 16, 50, 3);
  // West of Greenwich the sign turns: -0130 means 90 minutes have to be added to reach UTC.
  expected.AddMinutes(expected.LocalOffset() + 90);
  EXPECT_EQ(DateTime::Compare(west, expected), 0) << west.Format("yy/mm/dd HH:ii:ss");
}

TEST(DateTimeParse, WideTextParsesTheSame) {
  const DateTime v = DateTime::Parse(std::wstring_view(L"August 24, 2020 4:50 pm"), kThisYear);
  ExpectDate(v, {2020, 8, 24});
  EXPECT_EQ(v.hour, 16);
}

// US Eastern rules: bias 300, daylight from the second Sunday of March to the
// first Sunday of November.
TIME_ZONE_INFORMATION EasternZone() {
  TIME_ZONE_INFORMATION zone{};
  // Windows defines the bias as UTC minus local time, so 300 here is an offset of -300. Daylight
  // time adds its own bias: 300 - 60 = 240, an offset of -240.
  zone.Bias = 300;
  zone.StandardBias = 0;
  zone.DaylightBias = -60;
  // A year of 0 makes this a yearly rule: month 11, weekday 0 for Sunday, first occurrence, at 2
  // o'clock.
  zone.StandardDate = {0, 11, 0, 1, 2, 0, 0, 0};  // wYear, wMonth, wDayOfWeek, wDay(week)...
  zone.DaylightDate = {0, 3, 0, 2, 2, 0, 0, 0};
  return zone;
}

// Sydney: daylight from the first Sunday of October to the first Sunday of April.
TIME_ZONE_INFORMATION SydneyZone() {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = -600;
  zone.DaylightBias = -60;
  // Standard time begins in April and daylight time in October, so the daylight period runs across
  // the new year and a simple start-to-end range test would fail.
  zone.StandardDate = {0, 4, 0, 1, 3, 0, 0, 0};
  zone.DaylightDate = {0, 10, 0, 1, 2, 0, 0, 0};
  return zone;
}

TEST(ZoneOffsetForDate, WeekOfMonthRules) {
  const TIME_ZONE_INFORMATION eastern = EasternZone(), sydney = SydneyZone();
  TIME_ZONE_INFORMATION fixed{};
  fixed.Bias = -330;  // no daylight saving, no standard date
  TIME_ZONE_INFORMATION last_week = EasternZone();
  // Week 5 stands for the last such weekday in the month, even when the month has only four.
  last_week.DaylightDate.wDay = 5;  // the last Sunday of March: 29 March 2020
  const struct {
    const TIME_ZONE_INFORMATION* zone;
    Ymd date;
    int offset;
  } cases[] = {
      {&eastern, {2020, 3, 7}, -300},  {&eastern, {2020, 3, 8}, -240},   // 8 March 2020: second Sunday
      {&eastern, {2020, 10, 31}, -240}, {&eastern, {2020, 11, 1}, -300},  // 1 November 2020: first Sunday
      {&eastern, {2020, 1, 15}, -300}, {&eastern, {2021, 3, 14}, -240},
      {&sydney, {2020, 1, 15}, 660},   {&sydney, {2020, 4, 5}, 600},     // 5 April 2020: first Sunday
      {&sydney, {2020, 7, 1}, 600},    {&sydney, {2020, 10, 4}, 660},
      {&sydney, {2020, 12, 31}, 660},  {&fixed, {2020, 7, 1}, 330},
      {&last_week, {2020, 3, 28}, -300}, {&last_week, {2020, 3, 29}, -240},
  };
  // Only the date is passed, so the day of a change already has the new offset: 8 March 2020 gives
  // -240 as a whole.
  for (const auto& c : cases) {
    EXPECT_EQ(ZoneOffsetForDate(*c.zone, c.date.year, c.date.month, c.date.day), c.offset)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(DateTime, LocalOffsetMatchesTheSystemConversion) {
  // The offset at a moment must be what the system itself adds to UTC then.
  const DateTime utc = DateTime::FromDateTime(2020, 1, 15, 12, 0, 0);
  // The third field is the weekday and the fourth the day of the month. The null zone in the call
  // below means the machine's current one.
  SYSTEMTIME u{2020, 1, 0, 15, 12, 0, 0, 0}, local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &u, &local));
  const DateTime system_local = DateTime::FromSystemTime(local);
  EXPECT_EQ(system_local.MinutesSince(utc), utc.LocalOffset());

  DateTime round_trip = utc;
  // Shifting there and back must restore the same moment, so ToUtc has to undo exactly the offset
  // that ToLocal added.
  round_trip.ToLocal();
  round_trip.ToUtc();
  EXPECT_EQ(DateTime::Compare(round_trip, utc), 0);

  DateTime date_only = DateTime::FromDate(2020, 1, 15);
  date_only.ToLocal();  // no time of day: nothing to shift
  EXPECT_EQ(DateTime::Compare(date_only, DateTime::FromDate(2020, 1, 15)), 0);
}

TEST(DateTime, ClockAndFileTime) {
  const DateTime now = DateTime::Now();
  EXPECT_TRUE(now.Valid());
  // A loose bound, since the clock moves on between any two readings.
  EXPECT_GE(now.year, 2020);
  const DateTime utc = DateTime::NowUtc();
  EXPECT_TRUE(utc.Valid());
  // 2020-08-24 16:50:03 UTC as a file time.
  SYSTEMTIME st{2020, 8, 1, 24, 16, 50, 3, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // With false the value stays in UTC, which makes the text the same on every machine.
  const DateTime from_file = DateTime::FromFileTime(ft, false);
  EXPECT_EQ(from_file.Format("yy/mm/dd HH:ii:ss"), "2020/08/24 16:50:03");
  const DateTime local = DateTime::FromFileTime(ft, true);
  // The local reading is checked against the offset, not a fixed hour, so the test holds in
  // whatever zone it runs.
  EXPECT_EQ(local.MinutesSince(from_file), from_file.LocalOffset());
}

}  // namespace
}  // namespace qx
