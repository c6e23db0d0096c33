// The format-code language of DateTime. Codes are case-sensitive letters,
// a doubled letter being one code; everything else is copied.
#include "corelib/date_time.h"

#include "corelib/number_text.h"

#include <cstdio>
#include <cstdlib>

namespace qx {
namespace {

// 24 August 2020, 15:05:09 comes out as "8/24/20 3:05:09p".
constexpr std::string_view kDefaultFormat = "m/d/y h:ii:ssap";
constexpr std::string_view kDefaultDateFormat = "m/d/y";
constexpr std::string_view kDefaultTimeFormat = "h:ii:ssap";

void AppendNumber(std::string& out, int value, bool two_digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, two_digits ? "%02d" : "%d", value);
  out += buffer;
}

int TwelveHour(int hour) {
  if (hour == 0) return 12;
  return hour > 12 ? hour - 12 : hour;
}

// One code at text[i]; returns the characters it used.
size_t AppendCode(const DateTime& v, std::string_view text, size_t i, std::string& out) {
  const char c = text[i];
  // Only the next character is looked at, so three letters are a double code and then a single
  // one: "ddd" on the 5th gives "055".
  const bool doubled = i + 1 < text.size() && text[i + 1] == c;
  const size_t used = doubled ? 2 : 1;
  switch (c) {
    case 'd': AppendNumber(out, v.day, doubled); return used;
    case 'D':
      if (doubled) {
        out += OrdinalWords(v.day);
      } else {
        AppendNumber(out, v.day, false);
        out += OrdinalSuffix(v.day);
      }
      return used;
    case 'm': AppendNumber(out, v.month, doubled); return used;
    case 'M': out += std::string_view(DateTime::MonthName(v.month)).substr(0, doubled ? std::string_view::npos : 3); return used;
    case 'y':
      if (doubled) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d", v.year);
        out += buffer;
      } else {
        // The last two digits, padded: 2005 gives "05". The remainder of a negative year is
        // negative too, hence abs.
        AppendNumber(out, std::abs(v.year % 100), true);
      }
      return used;
    case 'Y':
      if (doubled) {
        out += NumberWords(v.year, NumberWordsMode::kYear);
      } else {
        const int two = std::abs(v.year % 100);
        // A year such as 2005 is spoken with a leading "Oh", followed by the words for 5.
        if (two < 10) out += "Oh ";
        out += NumberWords(two);
      }
      return used;
    case 'w': AppendNumber(out, v.weekday, doubled); return used;
    case 'W': out += std::string_view(DateTime::DayName(v.weekday)).substr(0, doubled ? std::string_view::npos : 3); return used;
    case 'H': AppendNumber(out, v.hour, doubled); return used;
    case 'h': AppendNumber(out, TwelveHour(v.hour), doubled); return used;
    case 'i': AppendNumber(out, v.minute, doubled); return used;
    case 's': AppendNumber(out, v.second, doubled); return used;
    case 'a':
      // "a" is a code only with "p" behind it; alone it leaves the switch and is copied like other
      // text. "A" with "P" works the same way.
      if (i + 1 < text.size() && text[i + 1] == 'p') {
        out += v.hour < 12 ? "a" : "p";
        return 2;
      }
      break;
    case 'A':
      if (i + 1 < text.size() && text[i + 1] == 'P') {
        out += v.hour > 11 ? "p.m." : "a.m.";
        return 2;
      }
      break;
    case 'b': {
      const int offset = v.LocalOffset();
      // The sign is written separately, so the divisions need a positive number: -210 minutes
      // gives "-0330", where the plain remainder would put a second minus before the 30.
      const int magnitude = std::abs(offset);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
      out += buffer;
      return 1;
    }
    default: break;
  }
  // There is no escape for literal text: in "day" only the "a" is copied, while "d" and "y" become
  // the day and the year.
  out += c;
  return 1;
}

std::string FormatWith(const DateTime& value, std::string_view code, std::string_view fallback) {
  if (code.empty()) code = fallback;
  std::string out;
  // AppendCode returns at least 1, so the loop always moves on.
  for (size_t i = 0; i < code.size();) i += AppendCode(value, code, i, out);
  return out;
}

}  // namespace

// The three methods differ only in the format used for an empty code; FormatDate given "h" still
// writes the hour.
std::string DateTime::Format(std::string_view code) const { return FormatWith(*this, code, kDefaultFormat); }
std::string DateTime::FormatDate(std::string_view code) const { return FormatWith(*this, code, kDefaultDateFormat); }
std::string DateTime::FormatTime(std::string_view code) const { return FormatWith(*this, code, kDefaultTimeFormat); }

}  // namespace qx
