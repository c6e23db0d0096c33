/*
 * Reduces a version text to a list of numbers and one letter and compares the lists before the
 * letters. Dates are compared from the year down, each time after checking which side has a date
 * or a time at all.
 */
#include "engine/compare_versions.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tess {
namespace {

struct ParsedVersion {
  std::vector<uint64_t> numbers;
  int letter = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "1.2.0b" gives 1, 2, 0 and 'b'; ".5" gives 0, 5. The digit branch has already moved `i` past its
// run, hence its `continue`.
ParsedVersion ParseVersion(std::string_view text) {
  ParsedVersion v;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsDigit(c)) {
      uint64_t n = 0;
      for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Saturate: a run of digits longer than any real version stays comparable.
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + uint64_t(text[i] - '0');
      }
      v.numbers.push_back(n);
      continue;
    }
    // Case is kept, so "1.0B" is older than "1.0b".
    if (IsLetter(c)) v.letter = static_cast<unsigned char>(c);
    else if (c == '.' && v.numbers.empty()) v.numbers.push_back(0);
    ++i;
  }
  return v;
}

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const ParsedVersion va = ParseVersion(a);
  const ParsedVersion vb = ParseVersion(b);
  const size_t common = std::min(va.numbers.size(), vb.numbers.size());
  for (size_t i = 0; i < common; ++i) {
    if (va.numbers[i] != vb.numbers[i]) return va.numbers[i] < vb.numbers[i] ? -1 : 1;
  }
  if (va.numbers.size() != vb.numbers.size()) return va.numbers.size() < vb.numbers.size() ? -1 : 1;
  // No letter is 0, so 1.2 is older than 1.2a.
  return Sign(va.letter - vb.letter);
}

int CompareDates(const tformat::StoredDate& a, const tformat::StoredDate& b) {
  // When neither side has a date, the times alone decide.
  const bool a_dated = a.Month != 0;
  const bool b_dated = b.Month != 0;
  if (a_dated != b_dated) return a_dated ? -1 : 1;
  if (a_dated) {
    if (a.Year != b.Year) return a.Year < b.Year ? -1 : 1;
    if (a.Month != b.Month) return a.Month < b.Month ? -1 : 1;
    if (a.Day != b.Day) return a.Day < b.Day ? -1 : 1;
  }
  const bool a_timed = a.Hour >= 0;
  const bool b_timed = b.Hour >= 0;
  if (a_timed != b_timed) return a_timed ? -1 : 1;
  if (!a_timed) return 0;
  // Seconds since midnight: 10:00:00 and 10:00:01 are equal, 10:00:00 and 10:00:02 are not.
  // Equality therefore does not carry over from pair to pair, which rules this out as a sort
  // order.
  const int64_t sa = int64_t(a.Hour) * 3600 + int64_t(a.Minute) * 60 + a.Second;
  const int64_t sb = int64_t(b.Hour) * 3600 + int64_t(b.Minute) * 60 + b.Second;
  const int64_t d = sa - sb;
  if (d > -2 && d < 2) return 0;
  return Sign(d);
}

// Absent parts are printed as stored: month 0 as "00", an hour of -1 as "-1".
std::string FormatRecordDate(const tformat::StoredDate& d) {
  char text[96];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", int(d.Year), int(d.Month), int(d.Day),
                int(d.Hour), int(d.Minute), int(d.Second));
  return text;
}

}  // namespace tess
