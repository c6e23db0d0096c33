// Formatted append and assign of String, 8-bit and UTF-16. Ordinary texts are
// formatted into a stack buffer of 16,384 characters; a longer result goes
// straight into the string's storage after the existing content.
//
// UTF-16 formats follow the C conventions of the runtime's printf: %ls is a
// UTF-16 string, %s an 8-bit one.
#include "corelib/out_of_memory.h"
#include "corelib/string.h"

#include <cstdio>
#include <cwchar>

namespace qx {

String& String::AppendFormatV(const char* format, va_list args) {
  char stack[kFormatStackChars];
  va_list first;
  va_copy(first, args);
  const int n = std::vsnprintf(stack, sizeof stack, format, first);
  va_end(first);
  if (n < 0 || n > INT32_MAX - 2 - length_) return *this;  // a format error appends nothing
  if (n < kFormatStackChars) return Append(stack, n);
  // The arguments may point into this string: the old block lives until the
  // text is formatted.
  const int32_t old_length = length_;
  char* old_block = GrowDetached(old_length + n);
  std::vsnprintf(data_ + old_length, size_t(n) + 1, format, args);
  Free(old_block);
  length_ = old_length + n;
  Terminate();
  return *this;
}

String& String::AppendFormatWV(const wchar_t* format, va_list args) {
  wchar_t stack[kFormatStackChars];
  va_list attempt;
  va_copy(attempt, args);
  int n = std::vswprintf(stack, kFormatStackChars, format, attempt);
  va_end(attempt);
  if (n >= 0 && n < kFormatStackChars) return Append(stack, n * 2);
  // Too long for the stack. Some runtimes give the needed length, others only
  // -1: then the room is doubled until the text fits.
  const int32_t old_length = length_;
  int64_t room = n >= 0 ? int64_t(n) + 1 : int64_t(kFormatStackChars) * 2;
  for (;;) {
    if (old_length + room * 2 > INT32_MAX - 2) return *this;
    char* old_block = GrowDetached(old_length + int32_t(room * 2));
    auto* out = reinterpret_cast<wchar_t*>(data_ + old_length);
    va_copy(attempt, args);
    n = std::vswprintf(out, size_t(room), format, attempt);
    va_end(attempt);
    Free(old_block);
    if (n >= 0 && n < room) break;
    room = n >= 0 ? int64_t(n) + 1 : room * 2;
  }
  length_ = old_length + n * 2;
  Terminate();
  return *this;
}

String& String::FormatV(const char* format, va_list args) {
  String text;
  text.AppendFormatV(format, args);
  return *this = std::move(text);
}

String& String::FormatWV(const wchar_t* format, va_list args) {
  String text;
  text.AppendFormatWV(format, args);
  return *this = std::move(text);
}

String& String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

String& String::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
  return *this;
}

String& String::FormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatWV(format, args);
  va_end(args);
  return *this;
}

String& String::AppendFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatWV(format, args);
  va_end(args);
  return *this;
}

}  // namespace qx
