/*
 * Holds the version order, the date order and the record date text to tables of known answers.
 * Each version and date row is compared in both directions, so it also shows that swapping the
 * arguments flips the sign. Only the sign of a comparison counts, which Sign reduces to -1, 0 or 1
 * before it is matched with the row. The date text is checked on its own against exact strings.
 */
#include "engine/compare_versions.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

struct VersionCase {
  const char* a;
  const char* b;
  // The sign wanted for a against b. The swapped call expects its negative, so a 0 row demands
  // equality both ways.
  int expected;
};

class CompareVersionsTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersionsTest, OrdersAndIsAntisymmetric) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(Sign(CompareVersions(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(Sign(CompareVersions(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
}

// A missing number is less than a 0 that is there: "1.2" sorts before "1.2.0", and "" before "0".
// The row of nines is far beyond 64 bits and must still come out above 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareVersionsTest,
    ::testing::Values(VersionCase{"1.2.3", "1.2.3", 0}, VersionCase{"1.2", "1.2.0", -1},
                      VersionCase{"1.10", "1.9", 1},           // numbers, not text
                      VersionCase{"2.0", "10.0", -1}, VersionCase{"1.2a", "1.2", 1},
                      VersionCase{"1.2a", "1.2b", -1}, VersionCase{"1.2ab", "1.2b", 0},  // last letter wins
                      VersionCase{"1.2 beta", "1.2", 1},        // the letter "a" of "beta" is kept
                      VersionCase{".5", "0.5", 0},              // a leading point is a 0
                      VersionCase{"1..5", "1.5", 0},            // a later point only separates
                      VersionCase{"1, 2, 3", "1.2.3", 0},       // any other character separates
                      VersionCase{"v1.0", "1.0", 1},            // "v" is a letter
                      VersionCase{"", "", 0}, VersionCase{"", "0", -1}, VersionCase{"007", "7", 0},
                      VersionCase{"99999999999999999999999", "1", 1}, VersionCase{"1.0.0.1", "1.0.0", 1},
                      VersionCase{"1.2-rc1", "1.2.1", 1}));  // same numbers; the letter "c" decides

// An hour of -1, the default, means a date without a time, so D(2020, 5, 1) is not midnight and
// sorts after 23:59:59 of that day.
tformat::StoredDate D(int y, int mo, int d, int h = -1, int mi = 0, int s = 0) { return {y, mo, d, h, mi, s}; }

struct DateCase {
  tformat::StoredDate a;
  tformat::StoredDate b;
  int expected;
  const char* what;
};

class CompareDatesTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(CompareDatesTest, OrdersAndIsAntisymmetric) {
  const DateCase& c = GetParam();
  EXPECT_EQ(Sign(CompareDates(c.a, c.b)), c.expected) << c.what;
  EXPECT_EQ(Sign(CompareDates(c.b, c.a)), -c.expected) << c.what << " (swapped)";
}

// The tolerance of one second works on the whole time, not on its fields: 10:01:00 and 10:00:59
// are equal. It does not reach across a date, so 2021/01/01 00:00:00 is later than 2020/12/31
// 23:59:59.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareDatesTest,
    ::testing::Values(
        DateCase{D(2020, 5, 1, 10, 0, 0), D(2020, 5, 1, 10, 0, 0), 0, "equal"},
        DateCase{D(2020, 5, 1, 10, 0, 1), D(2020, 5, 1, 10, 0, 0), 0, "one second apart is equal"},
        DateCase{D(2020, 5, 1, 10, 0, 2), D(2020, 5, 1, 10, 0, 0), 1, "two seconds apart is later"},
        DateCase{D(2020, 5, 1, 10, 1, 0), D(2020, 5, 1, 10, 0, 59), 0, "across a minute"},
        DateCase{D(2021, 1, 1, 0, 0, 0), D(2020, 12, 31, 23, 59, 59), 1, "year decides first"},
        DateCase{D(2020, 2, 1, 0, 0, 0), D(2020, 1, 31, 23, 0, 0), 1, "then month"},
        DateCase{D(2020, 1, 2, 0, 0, 0), D(2020, 1, 1, 23, 0, 0), 1, "then day"},
        DateCase{D(0, 0, 0), D(2099, 12, 31, 23, 59, 59), 1, "undated is later than dated"},
        DateCase{D(0, 0, 0), D(0, 0, 0), 0, "two undated without time"},
        DateCase{D(0, 0, 0, 5, 0, 0), D(0, 0, 0, 4, 0, 0), 1, "two undated go on to the time"},
        DateCase{D(2020, 5, 1), D(2020, 5, 1, 23, 59, 59), 1, "no time is later on the same day"},
        DateCase{D(2020, 5, 1), D(2020, 5, 1), 0, "two without time are equal"},
        DateCase{D(2020, 5, 1), D(2020, 5, 2, 0, 0, 0), -1, "the day still decides without time"}));

// The second date has a year of three digits, which shows that the year is printed as it is,
// without a leading zero.
TEST(FormatRecordDate, PadsEveryFieldButTheYear) {
  EXPECT_EQ(FormatRecordDate(D(2021, 3, 4, 5, 6, 7)), "2021/03/04 05:06:07");
  EXPECT_EQ(FormatRecordDate(D(999, 12, 31, 23, 59, 59)), "999/12/31 23:59:59");
}

}  // namespace
}  // namespace tess
