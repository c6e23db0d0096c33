// Filling a product's text with values. The texts come from the product's
// configuration, so a text is never used as a printf format: only the
// conversions it contains are filled, in order, from the arguments given, and
// a conversion without an argument left stays as written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tess {

// One value for a conversion; %s, %c and %d all show it as its text.
class TextArgument {
 public:
  TextArgument(std::wstring_view text) : text_(text) {}
  TextArgument(const std::wstring& text) : text_(text) {}
  TextArgument(const wchar_t* text) : text_(text ? text : L"") {}
  TextArgument(wchar_t letter) : text_(1, letter) {}
  TextArgument(int number) : text_(std::to_wstring(number)) {}
  TextArgument(int64_t number) : text_(std::to_wstring(number)) {}
  TextArgument(uint32_t number) : text_(std::to_wstring(number)) {}

  const std::wstring& text() const { return text_; }

 private:
  std::wstring text_;
};

// "%%" becomes "%"; "%s", "%c", "%d", "%i" and "%u" (an "l" or "h" may stand
// before the letter) take the next argument; anything else is kept.
std::wstring FormatProductText(std::wstring_view text, std::initializer_list<TextArgument> arguments);

}  // namespace tess
