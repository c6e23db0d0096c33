/*
 * Fixes the exact wording of numbers shown to people: byte sizes, elapsed times, decimals, number
 * words and ordinals. Each test runs a table of values through one function, and the rows sit
 * around the points where the wording changes. A failing row prints its input value.
 */
#include "corelib/number_text.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(ByteSizeText, PicksTheUnitBySize) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {-5, "-5 bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {(int64_t(1) << 20) - 1, "1024.00 KB"},
      {int64_t(1) << 20, "1.00 MB"},
      {int64_t(5) << 30, "5.00 GB"},
      {int64_t(3) << 40, "3.00 TB"},
  };
  // The unit is chosen before rounding: one byte below 1 MB is still counted in KB and rounds up
  // to 1024.00. Negative sizes stay in bytes.
  for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.size), c.text) << c.size;
}

// Short times stay in seconds, as 90 does, and always with the plural word there. From minutes up,
// the second unit is cut off and not rounded: 3 days, 5 hours and 59 seconds lose the 59 seconds.
// The flag drops the second part only when it is zero.
TEST(ElapsedTimeText, SplitsIntoTheTwoLargestUnits) {
  const struct {
    int64_t seconds;
    unsigned flags;
    const char* text;
  } cases[] = {
      {1, 0, "1 seconds"},
      {90, 0, "90 seconds"},
      {-3, 0, "-3 seconds"},
      {100, 0, "1 minute, 40 seconds"},
      {121, 0, "2 minutes, 1 second"},
      {120, 0, "2 minutes, 0 seconds"},
      {120, kElapsedOmitZeroRemainder, "2 minutes"},
      {3600, 0, "1 hour, 0 minutes"},
      {3600, kElapsedOmitZeroRemainder, "1 hour"},
      {7260, 0, "2 hours, 1 minute"},
      {86400, 0, "1 day, 0 hours"},
      {86400, kElapsedOmitZeroRemainder, "1 day"},
      {3 * 86400 + 5 * 3600 + 59, 0, "3 days, 5 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(ElapsedTimeText(c.seconds, c.flags), c.text) << c.seconds;
}

// With -1 decimals, trailing zeros are dropped and at most six decimals appear, as 1/3 shows;
// otherwise the count is fixed. Negative zero loses its sign.
TEST(RealNumberText, FixedOrTrimmedDecimals) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, -1, "2.5"},  {3.0, -1, "3"},     {-0.0, -1, "0"},     {-0.0, 2, "0.00"},
      {1.26, 1, "1.3"},  {1.0 / 3, -1, "0.333333"}, {100.0, -1, "100"}, {-2.75, 0, "-3"},
      {12.5, 3, "12.500"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealNumberText(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(RealNumberTextW(2.5, -1), L"2.5");
}

TEST(NumberWords, PlainEnglish) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "Zero"},
      {7, "Seven"},
      {19, "Nineteen"},
      {20, "Twenty"},
      {42, "Forty Two"},
      {100, "One Hundred"},
      {115, "One Hundred Fifteen"},
      {2005, "Two Thousand Five"},
      {1000000, "One Million"},
      {12345678, "Twelve Million Three Hundred Forty Five Thousand Six Hundred Seventy Eight"},
      {-13, "Negative Thirteen"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberWords(c.value), c.text) << c.value;
}

// The value splits at the hundreds: 1905 is 19 and 05, and a second part below ten gets "Oh".
// 2000, 2005, 100 and 10000 keep the plain reading.
TEST(NumberWords, YearStyleSpeaksTwoPairs) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {1905, "Nineteen Oh Five"}, {1900, "Nineteen Oh Zero"}, {2020, "Twenty Twenty"},
      {1999, "Nineteen Ninety Nine"}, {2000, "Two Thousand"}, {2005, "Two Thousand Five"},
      {100, "One Hundred"},       {101, "One Oh One"},        {10000, "Ten Thousand"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberWords(c.value, NumberWordsMode::kYear), c.text) << c.value;
}

// Only the last word changes: 130 ends in "Thirtieth", while "One Hundred" before it stays as it
// is.
TEST(OrdinalWords, EndsInTheOrdinalOfTheLastPart) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {1, "First"},
      {2, "Second"},
      {10, "Tenth"},
      {11, "Eleventh"},
      {12, "Twelfth"},
      {13, "Thirteenth"},
      {20, "Twentieth"},
      {21, "Twenty First"},
      {22, "Twenty Second"},
      {31, "Thirty First"},
      {99, "Ninety Ninth"},
      {100, "One Hundredth"},
      {101, "One Hundred First"},
      {112, "One Hundred Twelfth"},
      {130, "One Hundred Thirtieth"},
      {0, "Zeroth"},
      {-3, "Negative Third"},
  };
  for (const auto& c : cases) EXPECT_EQ(OrdinalWords(c.value), c.text) << c.value;
}

// The last two digits decide first: 11, 12 and 13 take "th", so 111 does too, while 122 follows
// its final 2.
TEST(OrdinalSuffix, EnglishRules) {
  const struct {
    int64_t value;
    const char* suffix;
  } cases[] = {
      {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {11, "th"},  {12, "th"},  {13, "th"},
      {20, "th"},  {21, "st"},  {22, "nd"},  {23, "rd"},  {30, "th"},  {101, "st"}, {111, "th"},
      {112, "th"}, {113, "th"}, {122, "nd"}, {0, "th"},
  };
  // Compares the characters, since EXPECT_EQ on two C strings would compare addresses.
  for (const auto& c : cases) EXPECT_STREQ(OrdinalSuffix(c.value), c.suffix) << c.value;
}

}  // namespace
}  // namespace qx
