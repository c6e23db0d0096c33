#include "builder/windows_names.h"

#include <array>
#include <cstdio>

#include "builder/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace tbuild {
namespace {

char16_t AsciiUpper(char16_t ch) { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; }

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The devices Windows finds under these names in every folder: "nul.txt" and
// "Com1.tar.gz" open the device too (everything from the first dot on is
// ignored, and so are blanks before it). The superscript digits are devices as
// well.
bool IsDeviceName(std::u16string_view name) {
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
    if (EqualsAsciiNoCase(base, device)) return true;
  }
  if (base.size() != 4) return false;
  if (!EqualsAsciiNoCase(base.substr(0, 3), u"COM") && !EqualsAsciiNoCase(base.substr(0, 3), u"LPT")) return false;
  char16_t digit = base[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

#ifndef _WIN32
// towupper_l in the "C.UTF-8" locale (built into glibc since 2.35; musl and
// the BSDs have it too) applies Unicode's simple upper-case mapping, the
// mapping NTFS' case table is made of; a hand-made table would cover fewer
// scripts. A newlocale() call leaves the process's own locale alone. Should
// the locale be missing, only ASCII letters are folded.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return locale;
}
#endif

}  // namespace

std::string WindowsNameFault(std::u16string_view name) {
  if (name.empty()) return "an empty name";
  for (char16_t ch : name) {
    if (ch < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", unsigned(ch));
      return std::string("holds the control character ") + code + ", which Windows does not allow in names";
    }
    if (std::u16string_view(u"\\/:*?\"<>|").find(ch) != std::u16string_view::npos) {
      return std::string("holds the character ") + char(ch) + ", which Windows does not allow in names";
    }
  }
  if (name.back() == u'.' || name.back() == u' ') {
    std::u16string_view kept = name;
    while (!kept.empty() && (kept.back() == u'.' || kept.back() == u' ')) kept.remove_suffix(1);
    return std::string("ends in a ") + (name.back() == u'.' ? "dot" : "blank") +
           ", which Windows drops from names (it would become \"" + Utf16ToUtf8(kept) + "\")";
  }
  if (IsDeviceName(name)) {
    std::u16string_view base = name.substr(0, name.find(u'.'));
    return "is the device name " + Utf16ToUtf8(base) + " on Windows (with any extension)";
  }
  return {};
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
#ifdef _WIN32
  // The system's own invariant upper-casing, as the engine compares paths.
  if (!out.empty()) {
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t*>(text.data()),
                 int(text.size()), reinterpret_cast<wchar_t*>(out.data()), int(out.size()));
  }
#else
  // Windows compares names one UTF-16 unit at a time, so only units of the
  // Basic Multilingual Plane are mapped; surrogates (characters beyond it) stay.
  locale_t locale = Utf8Locale();
  for (char16_t& ch : out) {
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    if (!locale) {
      ch = AsciiUpper(ch);
      continue;
    }
    wint_t upper = towupper_l(wint_t(ch), locale);
    if (upper <= 0xFFFF && !(upper >= 0xD800 && upper <= 0xDFFF)) ch = char16_t(upper);
  }
#endif
  return out;
}

PathComponents SplitPath(std::u16string_view path, std::u16string_view separators) {
  PathComponents out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (part == u".") {
      out.changed = true;
    } else if (part == u"..") {
      out.changed = true;
      if (out.parts.empty()) out.climbs = true;
      else out.parts.pop_back();
    } else if (!part.empty()) {
      out.parts.emplace_back(part);
    }
    start = end + 1;
  }
  return out;
}

std::u16string JoinComponents(const std::vector<std::u16string>& parts, size_t count) {
  std::u16string out;
  for (size_t i = 0; i < parts.size() && i < count; ++i) {
    if (i) out += u'\\';
    out += parts[i];
  }
  return out;
}

}  // namespace tbuild
