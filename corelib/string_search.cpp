// Search, split, trim and token operations of String, written once for 8-bit
// and UTF-16 text.
#include "corelib/array.h"
#include "corelib/string.h"
#include "corelib/win.h"

#include <string>

namespace qx {
namespace {

// Searching, splitting, trimming and quoted-token methods wrap the string's bytes or UTF-16 units
// in a view and hand it to a template shared by both character types. FindText and FindAny fold
// case if asked and let Scan walk the positions; SplitText builds its tokens unit by unit.
// Trimming and token removal work out a range on the view, then cut it from the string with Erase
// or EraseW. The views point into the string's own buffer, so what is needed from them is measured
// or copied before the string is edited.
template <class C>
using View = std::basic_string_view<C>;

// Changes bytes one for one, so a position found in the folded copy also holds for the original
// text.
std::string Folded(View<char> text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

std::wstring Folded(View<wchar_t> text) {
  std::wstring out(text);
  // LCMapStringW fails on a source length of 0. Plain lower-casing may write over its own source
  // and keeps the number of units.
  if (!out.empty())
    LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, out.data(), int(out.size()), out.data(), int(out.size()));
  return out;
}

// The match position nearest to `start` in the direction asked for; `span`
// characters must fit from the match on. Quote characters and what they
// enclose are skipped with kSkipQuoted.
template <class C, class MatchesAt>
int32_t Scan(View<C> text, int32_t start, FindOptions options, int32_t span, MatchesAt matches_at) {
  const int32_t n = int32_t(text.size());
  const bool backward = Has(options, FindOptions::kBackward);
  const bool skip_quoted = Has(options, FindOptions::kSkipQuoted);
  // Also keeps n - span below from going negative.
  if (span <= 0 || span > n) return -1;
  if (!backward && start < 0) start = 0;
  // The last position tried. With 10 characters and a span of 3 the last fit is 7: a backward
  // start of 4 stops at 4, while 9 or a negative start gives 7.
  const int32_t last = backward && start >= 0 && start <= n - span ? start : n - span;
  int32_t found = -1;
  bool in_quotes = false;
  // Starts at 0 even for a later start or a backward search, because whether a position is quoted
  // depends on all the quotes before it. Going backward, each match replaces the one before, so
  // the last one remains.
  for (int32_t i = 0; i <= last; ++i) {
    // With this option a match cannot start on a quote character, and an unclosed quote hides the
    // rest of the text.
    if (skip_quoted && text[i] == C('"')) {
      in_quotes = !in_quotes;
      continue;
    }
    if (in_quotes || (!backward && i < start) || !matches_at(i)) continue;
    found = i;
    if (!backward) break;
  }
  return found;
}

template <class C>
int32_t FindText(View<C> text, View<C> needle, int32_t start, FindOptions options) {
  if (needle.empty()) return -1;
  // These own the folded text that the views are pointed at, so they must live until Scan returns.
  std::basic_string<C> folded_text, folded_needle;
  if (Has(options, FindOptions::kIgnoreCase)) {
    folded_text = Folded(text);
    folded_needle = Folded(needle);
    text = folded_text;
    needle = folded_needle;
  }
  return Scan<C>(text, start, options, int32_t(needle.size()),
                 [&](int32_t i) { return text.compare(size_t(i), needle.size(), needle) == 0; });
}

// Follows FindText, but with a span of 1 so that even the last character can match. The set is
// folded along with the text, or a capital in it would match nothing.
template <class C>
int32_t FindAny(View<C> text, View<C> set, int32_t start, FindOptions options) {
  if (set.empty()) return -1;
  std::basic_string<C> folded_text, folded_set;
  if (Has(options, FindOptions::kIgnoreCase)) {
    folded_text = Folded(text);
    folded_set = Folded(set);
    text = folded_text;
    set = folded_set;
  }
  return Scan<C>(text, start, options, 1, [&](int32_t i) { return set.find(text[i]) != View<C>::npos; });
}

template <class C>
String ToString(View<C> text) {
  return String(text.data(), int32_t(text.size() * sizeof(C)));
}

// The result points into `text` even when nothing is left of it; Trim and TrimW rely on this when
// they subtract pointers to get the front offset.
template <class C>
View<C> TrimView(View<C> text, TrimSide side, View<C> set) {
  if (unsigned(side) & unsigned(TrimSide::kLeft)) {
    const size_t first = text.find_first_not_of(set);
    text.remove_prefix(first == View<C>::npos ? text.size() : first);
  }
  if (unsigned(side) & unsigned(TrimSide::kRight)) {
    const size_t last = text.find_last_not_of(set);
    text = text.substr(0, last == View<C>::npos ? 0 : last + 1);
  }
  return text;
}

// A token ends at each separator and once more at the end of the text, so empty tokens are kept:
// without options "a,,b" split at a comma gives "a", "" and "b".
template <class C>
Array<String> SplitText(View<C> text, View<C> separators, SplitOptions options) {
  Array<String> tokens;
  // Without a NUL, find gives npos and substr keeps the whole text.
  if (Has(options, SplitOptions::kStopAtNul)) text = text.substr(0, text.find(C(0)));
  if (text.empty()) return tokens;
  constexpr C kSpaces[] = {C(' '), C('\r'), C('\n'), C('\t')};
  const View<C> trim_set(kSpaces, 4);
  std::basic_string<C> token;
  auto emit = [&] {
    View<C> t = token;
    // Works on the finished token: a line break kept by kKeepSeparator is trimmed off again, while
    // spaces inside kept quotes stay.
    if (Has(options, SplitOptions::kTrim)) t = TrimView(t, TrimSide::kBoth, trim_set);
    tokens.Append(ToString(t));
    token.clear();
  };
  const size_t n = text.size();
  bool in_quotes = false;
  for (size_t i = 0; i < n; ++i) {
    const C c = text[i];
    // Tested before quotes and separators, so an escaped one neither toggles quoting nor splits.
    // The backslash is dropped; one at the very end of the text is an ordinary character.
    if (Has(options, SplitOptions::kBackslashEscapes) && c == C('\\') && i + 1 < n) {
      token += text[++i];
      continue;
    }
    if (Has(options, SplitOptions::kQuotes) && c == C('"')) {
      in_quotes = !in_quotes;
      token += c;
      continue;
    }
    const bool line_break = Has(options, SplitOptions::kLineBreaks) && (c == C('\r') || c == C('\n'));
    if (in_quotes || (!line_break && separators.find(c) == View<C>::npos)) {
      token += c;
      continue;
    }
    // Pairs are taken from the left: "a,,,b" gives "a," and "b". Line breaks are left out, so
    // blank lines still separate.
    if (!line_break && Has(options, SplitOptions::kDoubledIsLiteral) && i + 1 < n && text[i + 1] == c) {
      token += c;
      ++i;
      continue;
    }
    if (Has(options, SplitOptions::kKeepSeparator)) token += c;
    // Takes CR LF as one break; otherwise the LF would add an empty token.
    if (line_break && c == C('\r') && i + 1 < n && text[i + 1] == C('\n')) {
      if (Has(options, SplitOptions::kKeepSeparator)) token += C('\n');
      ++i;
    }
    emit();
  }
  // Emits what follows the last separator, even if empty: "a," gives "a" and "".
  emit();
  return tokens;
}

// Inner text and end (the index after the closing quote) of a quoted token.
template <class C>
bool QuotedToken(View<C> text, int32_t pos, C quote, std::basic_string<C>& inner, int32_t& end) {
  if (pos < 0 || size_t(pos) >= text.size() || text[size_t(pos)] != quote) return false;
  inner.clear();
  for (size_t i = size_t(pos) + 1; i < text.size(); ++i) {
    // For "a""b"c at position 0, the doubled quote adds one quote to `inner`, which becomes a"b,
    // and `end` is 6, the index of c.
    if (text[i] != quote) {
      inner += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == quote) {
      inner += quote;
      ++i;
    } else {
      end = int32_t(i + 1);
      return true;
    }
  }
  return false;  // no closing quote
}

}  // namespace

int32_t String::Find(std::string_view needle, int32_t start, FindOptions options) const {
  return FindText<char>(View(), needle, start, options);
}
int32_t String::FindAnyOf(std::string_view set, int32_t start, FindOptions options) const {
  return FindAny<char>(View(), set, start, options);
}
int32_t String::FindW(std::wstring_view needle, int32_t start, FindOptions options) const {
  return FindText<wchar_t>(WView(), needle, start, options);
}
int32_t String::FindAnyOfW(std::wstring_view set, int32_t start, FindOptions options) const {
  return FindAny<wchar_t>(WView(), set, start, options);
}

Array<String> String::Split(std::string_view separators, SplitOptions options) const {
  return SplitText<char>(View(), separators, options);
}
Array<String> String::SplitW(std::wstring_view separators, SplitOptions options) const {
  return SplitText<wchar_t>(WView(), separators, options);
}

void String::Trim(TrimSide side, std::string_view set) {
  const std::string_view kept = TrimView<char>(View(), side, set);
  const int32_t front = int32_t(kept.data() - CStr());
  // The tail goes first, while `front` still counts from the old start. The count may overshoot,
  // as Erase clamps it. For "  ab ", front is 2: Erase(4, 5), then Erase(0, 2).
  Erase(front + int32_t(kept.size()), length_);
  Erase(0, front);
}

void String::TrimW(TrimSide side, std::wstring_view set) {
  const std::wstring_view kept = TrimView<wchar_t>(WView(), side, set);
  const int32_t front = int32_t(kept.data() - WStr());
  EraseW(front + int32_t(kept.size()), WideLength());
  EraseW(0, front);
}

bool String::TakeQuotedToken(int32_t pos, char quote, String& inner) {
  std::string text;
  int32_t end = 0;
  if (!QuotedToken<char>(View(), pos, quote, text, end)) return false;
  // Erasing before assigning lets `inner` be this same string, which then ends up holding the
  // inner text.
  Erase(pos, end - pos);
  inner.Assign(text);
  return true;
}

bool String::TakeQuotedTokenW(int32_t pos, wchar_t quote, String& inner) {
  std::wstring text;
  int32_t end = 0;
  if (!QuotedToken<wchar_t>(WView(), pos, quote, text, end)) return false;
  EraseW(pos, end - pos);
  inner.AssignW(text);
  return true;
}

bool String::TakeFirstChar(char c) {
  // The length test also keeps a string without storage from being read through its null pointer.
  if (length_ < 1 || data_[0] != c) return false;
  Erase(0, 1);
  return true;
}
bool String::TakeLastChar(char c) {
  if (length_ < 1 || data_[length_ - 1] != c) return false;
  Erase(length_ - 1, 1);
  return true;
}
bool String::TakeFirstCharW(wchar_t c) {
  if (WideLength() < 1 || WStr()[0] != c) return false;
  EraseW(0, 1);
  return true;
}
bool String::TakeLastCharW(wchar_t c) {
  if (WideLength() < 1 || WStr()[WideLength() - 1] != c) return false;
  // In UTF-16 units, which EraseW doubles: with 5 units it erases bytes 8 and 9.
  EraseW(WideLength() - 1, 1);
  return true;
}

}  // namespace qx
