/*
 * Copies a text from left to right and puts ready-made argument texts in place of its conversions,
 * so no argument is read by the type a letter names.
 */
#include "payload/text_format.h"

namespace tess {
namespace {

bool IsConversion(wchar_t c) { return c == L's' || c == L'c' || c == L'd' || c == L'i' || c == L'u'; }

// The length of the conversion at `at` (which holds '%'), 0 when there is none.
size_t ConversionLength(std::wstring_view text, size_t at) {
  size_t letter = at + 1;
  if (letter < text.size() && (text[letter] == L'l' || text[letter] == L'h')) ++letter;
  return letter < text.size() && IsConversion(text[letter]) ? letter + 1 - at : 0;
}

}  // namespace

std::wstring FormatProductText(std::wstring_view text, std::initializer_list<TextArgument> arguments) {
  std::wstring out;
  out.reserve(text.size());
  const TextArgument* next = arguments.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    const size_t length = ConversionLength(text, i);
    // With "%d of %d" and the one argument 3 the result is "3 of %d". The lone sign in "50%" has
    // length 0 and is copied as one character.
    if (length == 0 || next == arguments.end()) {
      out += text.substr(i, length ? length : 1);
      i += length ? length - 1 : 0;
      continue;
    }
    out += (next++)->text();
    i += length - 1;
  }
  return out;
}

}  // namespace tess
