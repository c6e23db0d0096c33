// Ordering of version texts ("1.2.0b") and of record dates, as the overwrite
// rules of the file installation use them. Pure functions, no system calls.
#pragma once

#include <string>
#include <string_view>

#include "format/config_record.h"

namespace tess {

// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
// Runs of digits are numbers, a letter is remembered (the last one wins), a
// point at the very start counts as 0, anything else separates; a list that
// ends first is older (1.2 < 1.2.0); equal lists go by their letters.
int CompareVersions(std::string_view a, std::string_view b);

// Negative, zero or positive as `a` is earlier than, equal to or later than
// `b`. A value without date (month 0) is later than any dated one; on the same
// day a value without time (negative hour) is later than one with a time;
// times less than 2 seconds apart are equal.
int CompareDates(const tformat::StoredDate& a, const tformat::StoredDate& b);

// "%d/%02d/%02d %02d:%02d:%02d" (year, month, day, hour, minute, second).
std::string FormatRecordDate(const tformat::StoredDate& date);

// Month not 0 and hour not negative: the date can be given to a file.
inline bool HasDateAndTime(const tformat::StoredDate& date) { return date.Month != 0 && date.Hour >= 0; }

}  // namespace tess
