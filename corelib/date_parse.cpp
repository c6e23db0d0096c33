// The English date parser of DateTime: day names, month names, numeric dates
// in month/day/year or year/month/day order, a 12- or 24-hour time and a
// numeric zone offset, as mail headers, logs and configuration texts write them.
#include "corelib/date_time.h"

#include <cctype>
#include <cstdlib>

namespace qx {
namespace {

// A reading position in the text. The Skip and Read methods that return bool move it only when
// they succeed, so the parser can try one form after another without saving the place. Peek gives
// a zero character past the end, which lets the callers look ahead without a length test.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  void Skip(size_t n = 1) { pos_ += n; }
  bool PeekAlpha() const { return std::isalpha(static_cast<unsigned char>(Peek())) != 0; }
  bool PeekDigit(size_t ahead = 0) const { return std::isdigit(static_cast<unsigned char>(Peek(ahead))) != 0; }

  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) ++pos_;
  }
  bool SkipChar(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  bool SkipOneOf(std::string_view set) {
    if (AtEnd() || set.find(Peek()) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  bool SkipWordIgnoringCase(std::string_view word) {
    // The subtraction is unsigned, so pos_ must not pass the end of the text. The parser calls
    // Skip only after Peek has shown a character there.
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != std::tolower(static_cast<unsigned char>(word[i])))
        return false;
    }
    pos_ += word.size();
    return true;
  }

  // Digits, optionally after a minus sign where signed is allowed.
  bool ReadNumber(int& value, bool allow_sign = false) {
    const size_t start = pos_;
    bool negative = false;
    if (allow_sign && Peek() == '-' && PeekDigit(1)) {
      negative = true;
      ++pos_;
    }
    if (!PeekDigit()) {
      pos_ = start;
      return false;
    }
    long long n = 0;
    while (PeekDigit()) {
      // Stops collecting at nine digits so that the value fits an int, yet still consumes the
      // rest: 12345678901 reads as 123456789.
      if (n < 100000000) n = n * 10 + (Peek() - '0');
      ++pos_;
    }
    value = int(negative ? -n : n);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A full name or its first three letters; returns the 1-based index or 0.
int ReadName(Cursor& in, const char* (*name_of)(int), int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string_view name = name_of(i);
    // The full name is tried first; otherwise "August" would match as "Aug" and leave "ust" for
    // the next read.
    if (in.SkipWordIgnoringCase(name) || in.SkipWordIgnoringCase(name.substr(0, 3))) return i;
  }
  return 0;
}

int ReadMonthName(Cursor& in) { return ReadName(in, DateTime::MonthName, 12); }

void SkipOrdinalSuffix(Cursor& in) {
  for (std::string_view suffix : {"th", "st", "nd", "rd"}) {
    if (in.SkipWordIgnoringCase(suffix)) return;
  }
}

// Widens a year up to 100 to the century nearest the current year; a tie
// between the two lower candidates goes to the later one.
int WidenYear(int year, int current_year) {
  if (year > 100) return year;
  const int base = current_year - current_year % 100;
  // With 2024 as the current year, 99 gives 1999, 2099 and 2199, and 1999 is nearest. For 74 both
  // 1974 and 2074 are 50 years away, and the <= below picks 2074.
  const int candidates[3] = {year + base - 100, year + base, year + base + 100};
  auto distance = [current_year](int y) { return std::abs(y - current_year); };
  int best = candidates[0];
  if (distance(candidates[1]) <= distance(best)) best = candidates[1];
  if (distance(candidates[2]) < distance(best)) best = candidates[2];
  return best;
}

struct ParsedDate {
  int year = 0, month = 0, day = 0;
};

// "Aug 24th, 2020", "August 2020".
bool ReadMonthFirst(Cursor& in, ParsedDate& date) {
  date.month = ReadMonthName(in);
  if (date.month == 0) return false;
  in.SkipSpace();
  if (!in.ReadNumber(date.day)) return false;
  const size_t after_day = in.Position();
  SkipOrdinalSuffix(in);
  in.SkipChar(',');
  in.SkipSpace();
  // In "August 2020 10:30" the day reads as 2020 and the year as 10, but the colon shows that 10
  // is an hour. The cursor then goes back behind 2020, so that ReadTime finds the whole time.
  if (!in.ReadNumber(date.year, true) || in.Peek() == ':') {
    // No year (or it was an hour): the number was the year of "month year".
    date.year = date.day;
    date.day = 1;
    in.Seek(after_day);
  }
  return true;
}

// "24 Aug 2020", "8/24/2020", "2020-08-24", "8/2020".
bool ReadNumberFirst(Cursor& in, ParsedDate& date) {
  int first = 0;
  in.ReadNumber(first);
  in.SkipSpace();
  const bool separated = in.SkipOneOf("/.-");
  if (in.PeekAlpha()) {
    date.day = first;
    date.month = ReadMonthName(in);
    if (date.month == 0) return false;
    in.SkipSpace();
    // Takes the second dash of "24-Aug-2020", which ReadNumber would otherwise read as a minus
    // sign.
    if (in.SkipOneOf("/.-")) in.SkipSpace();
    return in.ReadNumber(date.year, true);
  }
  if (!separated) return false;
  int second = 0;
  if (!in.ReadNumber(second)) return false;
  if (!in.SkipOneOf("/.-")) {
    date.month = first;
    date.year = second;
    date.day = 1;
    return true;
  }
  int third = 0;
  if (!in.ReadNumber(third, true)) return false;
  // "2020-08-24" has a large first number and a last one that can be a day, so it is year, month,
  // day. Anything else is month, day, year: "24/8/2020" gives month 24, which is left for Parse to
  // check.
  if (first > 1000 && third < 32) {
    date.year = first;
    date.month = second;
    date.day = third;
  } else {
    date.month = first;
    date.day = second;
    date.year = third;
  }
  return true;
}

bool ReadDate(Cursor& in, ParsedDate& date) {
  in.SkipSpace();
  // The day name is only skipped, not compared with the date. A word that is no day name leaves
  // the cursor in place for the month.
  if (in.PeekAlpha() && ReadName(in, DateTime::DayName, 7) != 0) {
    in.SkipChar(',');
    in.SkipSpace();
  }
  if (in.PeekAlpha()) return ReadMonthFirst(in, date);
  if (in.PeekDigit()) return ReadNumberFirst(in, date);
  return false;
}

// "a", "am", "a.m." (any case); false when no marker follows.
bool ReadMeridiem(Cursor& in, bool& pm) {
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(in.Peek())));
  if (c != 'a' && c != 'p') return false;
  pm = c == 'p';
  in.Skip();
  in.SkipChar('.');
  if (!in.SkipChar('m')) in.SkipChar('M');
  in.SkipChar('.');
  return true;
}

void ReadTime(Cursor& in, DateTime& value) {
  in.SkipSpace();
  int hour = 0, minute = 0, second = 0;
  if (!in.ReadNumber(hour) || !in.SkipChar(':') || !in.ReadNumber(minute)) return;
  if (in.Peek() == ':' && in.PeekDigit(1)) {
    in.Skip();
    in.ReadNumber(second);
  }
  const size_t before_space = in.Position();
  in.SkipSpace();
  bool pm = false;
  if (ReadMeridiem(in, pm)) {
    // 12 a.m. is hour 0 and 12 p.m. stays 12; 3 p.m. becomes 15.
    if (!pm && hour == 12) hour = 0;
    if (pm && hour < 12) hour += 12;
  } else {
    in.Seek(before_space);
  }
  // A time out of range, such as 24:00, leaves the time fields of value as they were, and the date
  // still counts.
  if (unsigned(hour) > 23 || unsigned(minute) > 59 || unsigned(second) > 59) return;
  value.hour = hour;
  value.minute = minute;
  value.second = second;
}

void ReadZone(Cursor& in, DateTime& value) {
  in.SkipSpace();
  const char sign = in.Peek();
  if ((sign != '+' && sign != '-') || !in.PeekDigit(1)) return;
  in.Skip();
  int hhmm = 0;
  in.ReadNumber(hhmm);
  // The digits are read as one number: "+0530" gives 530, so 5 * 60 + 30 = 330 minutes.
  const int given = (sign == '-' ? -1 : 1) * (hhmm / 100 * 60 + hhmm % 100);
  // Turns the written time into local time: 15:00 at +0200 with a local offset of 60 moves by 60 -
  // 120 = -60 minutes, to 14:00. The offset is asked of value itself, so ReadTime must have run
  // before.
  if (given != 0 && value.Valid()) value.AddMinutes(value.LocalOffset() - given);
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  // A plain cast would drop the upper byte and could make a digit of a foreign letter: U+0130
  // would become "0".
  for (wchar_t c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

}  // namespace

DateTime DateTime::Parse(std::string_view text, int current_year) {
  if (current_year == 0) current_year = Now().year;
  Cursor in(text);
  ParsedDate date;
  if (!ReadDate(in, date)) return DateTime();
  DateTime value = FromDate(WidenYear(date.year, current_year), date.month, date.day);
  if (!value.DateValid()) return DateTime();
  // Takes one comma or colon between date and time, so the log form "24/Aug/2020:15:05:09" leaves
  // ReadTime at the hour.
  if (!in.SkipChar(',')) in.SkipChar(':');
  ReadTime(in, value);
  ReadZone(in, value);
  return value;
}

DateTime DateTime::Parse(std::wstring_view text, int current_year) { return Parse(Narrow(text), current_year); }

}  // namespace qx
