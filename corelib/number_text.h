// Texts for numbers: byte sizes, elapsed times, real numbers and English
// number words, as the wizard pages, logs and crash report print them.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// "%d bytes" below 1 KiB, then "%.2f KB", "MB", "GB", "TB".
std::string ByteSizeText(int64_t size);

// Elapsed-time text option: leave out a zero remainder ("1 hour" instead of
// "1 hour, 0 minutes").
inline constexpr unsigned kElapsedOmitZeroRemainder = 1;
std::string ElapsedTimeText(int64_t seconds, unsigned flags = 0);

// decimals >= 0: "%.*f"; decimals < 0: six decimals with trailing zeros (and a
// bare decimal point) removed. A negative zero is written as 0.
std::string RealNumberText(double value, int decimals);
std::wstring RealNumberTextW(double value, int decimals);

enum class NumberWordsMode {
  kPlain,  // 1905 -> "One Thousand Nine Hundred Five"
  kYear,   // 1905 -> "Nineteen Oh Five"
};
std::string NumberWords(int64_t value, NumberWordsMode mode = NumberWordsMode::kPlain);

// "Twenty First", "One Hundred Twelfth".
std::string OrdinalWords(int64_t value);

// "st", "nd", "rd" or "th".
const char* OrdinalSuffix(int64_t value);

}  // namespace qx
