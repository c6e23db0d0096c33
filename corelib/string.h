// String: the class library's byte string. One object holds either 8-bit text
// (ANSI, UTF-8 or the narrow path form, as the caller knows) or UTF-16 text;
// the operation used decides how the bytes are read. Operations whose names
// end in W read UTF-16 and take positions and lengths in UTF-16 units; all
// others work on bytes. Content is always followed by two zero bytes, so the
// buffer is terminated as 8-bit and as UTF-16 text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace qx {

template <class T>
class Array;

enum class FindOptions : unsigned {
  kNone = 0,
  kIgnoreCase = 1,   // ASCII letters (8-bit); invariant-locale case (UTF-16)
  kBackward = 2,     // the last match that starts at or before the start position
  kSkipQuoted = 4,   // text inside double quotes is not searched
};

enum class SplitOptions : unsigned {
  kNone = 0,
  kQuotes = 1,             // separators inside "..." do not split (the quotes stay in the token)
  kTrim = 2,               // trim space, CR, LF and TAB from each token
  kKeepSeparator = 4,      // the separator stays at the end of its token
  kDoubledIsLiteral = 8,   // a doubled separator stands for one literal separator
  kBackslashEscapes = 16,  // a backslash takes the next character literally
  kLineBreaks = 32,        // CR, LF and CR LF also separate
  kStopAtNul = 64,         // the text ends at the first NUL
};

enum class TrimSide : unsigned { kLeft = 1, kRight = 2, kBoth = 3 };

constexpr FindOptions operator|(FindOptions a, FindOptions b) {
  return FindOptions(unsigned(a) | unsigned(b));
}
constexpr bool Has(FindOptions set, FindOptions flag) { return (unsigned(set) & unsigned(flag)) != 0; }
constexpr SplitOptions operator|(SplitOptions a, SplitOptions b) {
  return SplitOptions(unsigned(a) | unsigned(b));
}
constexpr bool Has(SplitOptions set, SplitOptions flag) { return (unsigned(set) & unsigned(flag)) != 0; }

inline constexpr std::string_view kDefaultTrimSet = " \r\n\t";
inline constexpr std::wstring_view kDefaultTrimSetW = L" \r\n\t";
inline constexpr int32_t kFormatStackChars = 16384;

class String {
 public:
  String() noexcept = default;
  String(const char* text);  // NOLINT: 8-bit text up to its NUL
  String(const void* bytes, int32_t length_in_bytes);
  explicit String(std::string_view text);
  static String FromWide(std::wstring_view text);
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  // Size and storage.
  int32_t Length() const noexcept { return length_; }  // bytes
  int32_t WideLength() const noexcept { return length_ / 2; }
  int32_t Capacity() const noexcept { return capacity_; }
  bool IsEmpty() const noexcept { return length_ == 0; }
  char* Data() noexcept { return data_; }  // null when never given storage
  const char* Data() const noexcept { return data_; }
  const char* CStr() const noexcept { return data_ ? data_ : ""; }
  const wchar_t* WStr() const noexcept;
  std::string_view View() const noexcept { return {CStr(), size_t(length_)}; }
  std::wstring_view WView() const noexcept { return {WStr(), size_t(WideLength())}; }

  // Sets the length to receive data (the new bytes are not initialised). A
  // length of 0 or less frees the buffer.
  void SetLength(int32_t length_in_bytes);
  void Clear() { SetLength(0); }

  // Editing, in bytes (positions are clamped to the content).
  String& Assign(const void* bytes, int32_t n);
  String& Assign(std::string_view text) { return Assign(text.data(), int32_t(text.size())); }
  String& AssignW(std::wstring_view text) { return Assign(text.data(), int32_t(text.size() * 2)); }
  String& Append(const void* bytes, int32_t n) { return Replace(length_, 0, bytes, n); }
  String& Append(std::string_view text) { return Append(text.data(), int32_t(text.size())); }
  String& Append(const String& other) { return Append(other.data_, other.length_); }
  String& Append(const char* text) { return Append(std::string_view(text ? text : "")); }
  String& Append(char c) { return Append(&c, 1); }
  String& AppendW(std::wstring_view text) { return Append(text.data(), int32_t(text.size() * 2)); }
  String& AppendW(wchar_t c) { return Append(&c, 2); }
  String& Insert(int32_t pos, const void* bytes, int32_t n) { return Replace(pos, 0, bytes, n); }
  String& Insert(int32_t pos, std::string_view text) { return Insert(pos, text.data(), int32_t(text.size())); }
  String& InsertW(int32_t pos, std::wstring_view text) {
    return Insert(pos * 2, text.data(), int32_t(text.size() * 2));
  }
  String& Erase(int32_t pos, int32_t n) { return Replace(pos, n, nullptr, 0); }
  String& EraseW(int32_t pos, int32_t n) { return Erase(pos * 2, n * 2); }
  String& Replace(int32_t pos, int32_t n, const void* bytes, int32_t m);
  // Substrings; empty when out of range.
  String Mid(int32_t pos, int32_t n = INT32_MAX) const;
  String MidW(int32_t pos, int32_t n = INT32_MAX) const;

  // Comparison: <0, 0, >0.
  int Compare(const String& other) const noexcept;         // bytes, case-sensitive
  int CompareNoCase(const String& other) const noexcept;   // ASCII letters only
  int CompareNoCaseW(const String& other) const noexcept;  // UTF-16, invariant locale
  bool operator==(const String& other) const noexcept { return Compare(other) == 0; }
  bool operator==(std::string_view text) const noexcept { return View() == text; }
  bool operator==(const char* text) const noexcept { return View() == std::string_view(text ? text : ""); }

  // Case change.
  void ToUpperAscii() noexcept;
  void ToLowerAscii() noexcept;
  void ToUpperW() noexcept;  // invariant locale
  void ToLowerW() noexcept;

  // Search: the position of the match, or -1. A negative start with kBackward
  // means from the end.
  int32_t Find(std::string_view needle, int32_t start = 0, FindOptions options = FindOptions::kNone) const;
  int32_t FindAnyOf(std::string_view set, int32_t start = 0, FindOptions options = FindOptions::kNone) const;
  int32_t FindW(std::wstring_view needle, int32_t start = 0, FindOptions options = FindOptions::kNone) const;
  int32_t FindAnyOfW(std::wstring_view set, int32_t start = 0, FindOptions options = FindOptions::kNone) const;

  // Split at any character of `separators`. An empty text gives no tokens.
  Array<String> Split(std::string_view separators, SplitOptions options = SplitOptions::kNone) const;
  Array<String> SplitW(std::wstring_view separators, SplitOptions options = SplitOptions::kNone) const;

  void Trim(TrimSide side = TrimSide::kBoth, std::string_view set = kDefaultTrimSet);
  void TrimW(TrimSide side = TrimSide::kBoth, std::wstring_view set = kDefaultTrimSetW);

  // When the text at `pos` starts with `quote`: the text up to the matching
  // quote (a doubled quote inside stands for one) goes to `inner`, and the
  // token with its quotes is removed. False (nothing changed) without a token.
  bool TakeQuotedToken(int32_t pos, char quote, String& inner);
  bool TakeQuotedTokenW(int32_t pos, wchar_t quote, String& inner);

  // True, and the character removed, when the text starts (ends) with `c`.
  bool TakeFirstChar(char c);
  bool TakeLastChar(char c);
  bool TakeFirstCharW(wchar_t c);
  bool TakeLastCharW(wchar_t c);

  // printf conventions. Texts up to 16,384 characters are formatted on the
  // stack; longer ones straight into this string's storage.
  String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  String& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  String& FormatW(const wchar_t* format, ...);
  String& AppendFormatW(const wchar_t* format, ...);
  String& AppendFormatV(const char* format, va_list args);
  String& AppendFormatWV(const wchar_t* format, va_list args);
  String& FormatV(const char* format, va_list args);
  String& FormatWV(const wchar_t* format, va_list args);

  // Conversions. This string's UTF-16 content into `out` as 8-bit text in a
  // code page (see code_page.h), and back. False and an empty `out` on failure.
  bool WideToCodePage(int code_page, String& out, bool use_default_char = true) const;
  bool CodePageToWide(int code_page, String& out) const;
  // UTF-16 content to the narrow path form and back.
  String ToNarrowPath(int code_page = -1) const;
  String FromNarrowPath(int code_page = -1) const;

 private:
  friend class MemoryStream;

  // Growth for insert/append/replace: never shrinks.
  void GrowFor(int32_t new_length);
  // Exactly `capacity` bytes when the buffer is smaller.
  void ReserveExact(int32_t capacity);
  // Growth into a new block, also when the old one would do; the old block is
  // returned to be freed by the caller (arguments of a formatted append may
  // point into it, up to and past its terminator).
  char* GrowDetached(int32_t new_length);
  void Terminate() noexcept;

  char* data_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace qx
