// English number texts. Only ASCII comes out, so the wide forms are widened
// character by character.
#include "corelib/number_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qx {
namespace {

constexpr const char* kUnits[20] = {
    "Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// Slots 0 and 1 stay empty because numbers below 20 take their whole word from kUnits.
constexpr const char* kTens[10] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                   "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
constexpr const char* kUnitOrdinals[10] = {"",      "First", "Second",  "Third",  "Fourth",
                                           "Fifth", "Sixth", "Seventh", "Eighth", "Ninth"};
constexpr const char* kTenOrdinals[10] = {"",          "Tenth",      "Twentieth", "Thirtieth",
                                          "Fortieth",  "Fiftieth",   "Sixtieth",  "Seventieth",
                                          "Eightieth", "Ninetieth"};

std::string Printf(const char* format, auto... args) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the full length even when the text did not fit, so the count is held to the
  // 127 characters stored; an error gives an empty text.
  return std::string(buffer, n < 0 ? 0 : (n < int(sizeof buffer) ? n : int(sizeof buffer) - 1));
}

const char* Plural(int64_t n) { return n == 1 ? "" : "s"; }

void AppendWord(std::string& text, const std::string& word) {
  if (word.empty()) return;
  if (!text.empty()) text += ' ';
  text += word;
}

// Splits at the largest scale that fits and calls itself for both parts: 1905 gives 1 and 905,
// then 905 gives 9 and 5. Million is the top scale, so 2500000000 becomes "Two Thousand Five
// Hundred Million".
std::string PlainWords(uint64_t n) {
  struct Scale {
    uint64_t size;
    const char* name;
  };
  static constexpr Scale kScales[] = {{1000000, "Million"}, {1000, "Thousand"}, {100, "Hundred"}};
  for (const Scale& scale : kScales) {
    if (n < scale.size) continue;
    std::string text = PlainWords(n / scale.size) + " " + scale.name;
    // A zero remainder is left out, since PlainWords(0) would add "Zero".
    if (n % scale.size != 0) AppendWord(text, PlainWords(n % scale.size));
    return text;
  }
  if (n >= 20) {
    std::string text = kTens[n / 10];
    if (n % 10 != 0) AppendWord(text, kUnits[n % 10]);
    return text;
  }
  return kUnits[n];
}

uint64_t Magnitude(int64_t value) {
  // Subtracting as unsigned also works for the lowest int64_t, which has no positive counterpart:
  // it gives 2^63.
  return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::string ByteSizeText(int64_t size) {
  constexpr double kKiB = 1024.0;
  // Negative sizes end here too, so -5 gives "-5 bytes".
  if (size < 1024) return Printf("%" PRId64 " bytes", size);
  const double d = double(size);
  if (size < (int64_t(1) << 20)) return Printf("%.2f KB", d / kKiB);
  if (size < (int64_t(1) << 30)) return Printf("%.2f MB", d / (kKiB * kKiB));
  if (size < (int64_t(1) << 40)) return Printf("%.2f GB", d / (kKiB * kKiB * kKiB));
  return Printf("%.2f TB", d / (kKiB * kKiB * kKiB * kKiB));
}

std::string ElapsedTimeText(int64_t s, unsigned flags) {
  const bool omit_zero = (flags & kElapsedOmitZeroRemainder) != 0;
  auto pair = [omit_zero](int64_t big, const char* big_name, int64_t small, const char* small_name) {
    std::string text = Printf("%" PRId64 " %s%s", big, big_name, Plural(big));
    if (!(omit_zero && small == 0)) text += Printf(", %" PRId64 " %s%s", small, small_name, Plural(small));
    return text;
  };
  // Up to 99 seconds are not split; 100 becomes "1 minute, 40 seconds". Longer times show two
  // units and drop the rest without rounding: 7325 gives "2 hours, 2 minutes".
  if (s < 100) return Printf("%" PRId64 " seconds", s);
  if (s < 3600) return pair(s / 60, "minute", s % 60, "second");
  if (s < 86400) return pair(s / 3600, "hour", s % 3600 / 60, "minute");
  return pair(s / 86400, "day", s % 86400 / 3600, "hour");
}

std::string RealNumberText(double value, int decimals) {
  if (value == 0) value = 0;  // turns -0.0 into 0.0
  if (decimals >= 0) return Printf("%.*f", decimals, value);
  std::string text = Printf("%.6f", value);
  if (text.find('.') == std::string::npos) return text;  // inf, nan
  while (text.back() == '0') text.pop_back();
  // The point stops the zero loop, so 100.000000 keeps its whole part and only the bare point is
  // left to remove.
  if (text.back() == '.') text.pop_back();
  return text;
}

std::wstring RealNumberTextW(double value, int decimals) {
  return Widen(RealNumberText(value, decimals));
}

std::string NumberWords(int64_t value, NumberWordsMode mode) {
  // The last test keeps out years such as 2005, which reads "Two Thousand Five"; 2010 leaves 10
  // and becomes "Twenty Ten".
  if (mode == NumberWordsMode::kYear && value > 100 && value < 10000 && value % 1000 >= 10) {
    std::string text = PlainWords(uint64_t(value) / 100) + " ";
    if (value % 100 < 10) text += "Oh ";
    return text + PlainWords(uint64_t(value) % 100);
  }
  std::string text = value < 0 ? "Negative " : "";
  return text + PlainWords(Magnitude(value));
}

std::string OrdinalWords(int64_t value) {
  std::string text = value < 0 ? "Negative " : "";
  const uint64_t n = Magnitude(value);
  const uint64_t last_two = n % 100;
  // Adding "th" to "Twelve" would misspell it, so 12 is split off first: 112 gives "One Hundred"
  // and "Twelfth".
  if (last_two == 12) {
    std::string hundreds = n >= 100 ? PlainWords(n - last_two) : "";
    AppendWord(hundreds, "Twelfth");
    return text + hundreds;
  }
  // These endings only need "th" after the plain words: 100 gives "One Hundredth", 113 gives "One
  // Hundred Thirteenth".
  if (last_two == 0 || (last_two >= 10 && last_two <= 19)) return text + PlainWords(n) + "th";
  const uint64_t unit = n % 10;
  // The head is the part that keeps its plain form: 121 gives 120 and "First", 140 gives 100 and
  // "Fortieth". It is 0 for 3 or 40, which are a single word.
  const uint64_t head = unit != 0 ? n - unit : n - last_two;
  std::string words = head != 0 ? PlainWords(head) : "";
  AppendWord(words, unit != 0 ? kUnitOrdinals[unit] : kTenOrdinals[last_two / 10]);
  return text + words;
}

const char* OrdinalSuffix(int64_t value) {
  const uint64_t n = Magnitude(value);
  if (n >= 4 && n <= 20) return "th";
  const uint64_t last_two = n % 100;
  // 111 to 113 take "th" despite their last digit, while 121 goes on to "st".
  if (last_two >= 11 && last_two <= 13) return "th";
  switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace qx
