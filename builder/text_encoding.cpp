/*
 * Converts text between UTF-8, UTF-16 and code page 1252 by way of single code points. The UTF-8
 * readers share one strict decoder and give up on the whole text at the first malformed sequence,
 * while the UTF-8 writers share one encoder. The narrow path form is told apart by its leading
 * "|", which decides how the rest is read back.
 */
#include "builder/text_encoding.h"

#include <array>
#include <cstdint>

namespace tbuild {
namespace {

// Code page 1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same value, as the system's conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one code point at `i`, advancing it; nullopt when malformed.
std::optional<char32_t> NextCodePoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // A lead of 0x80..0xBF is a continuation byte and gets -1. The last byte needed sits at i +
  // extra, so a sequence cut off by the end of the text is refused before it is read.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead > 0xF4 || i + extra >= s.size()) return std::nullopt;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes. E2 82
  // AC starts as 2, then becomes 0x82 and 0x20AC.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (c & 0x3F);
  }
  // The smallest value each length may encode, which rejects overlong forms: C0 80 decodes to 0,
  // below 0x80. `i` moves only after all checks pass.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::optional<char> Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  // Code points 0x80..0x9F are looked up too, so U+0081 finds its byte while U+0080, whose byte
  // means U+20AC, finds none.
  for (size_t k = 0; k < kCp1252High.size(); ++k) {
    if (kCp1252High[k] == cp) return char(0x80 + k);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one to three UTF-8 bytes give one unit, four give two.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto cp = NextCodePoint(utf8, i);
    if (!cp) return std::nullopt;
    if (*cp >= 0x10000) {
      // U+1F600 leaves v = 0xF600, which splits into 0xD83D and 0xDE00.
      char32_t v = *cp - 0x10000;
      out += char16_t(0xD800 + (v >> 10));
      out += char16_t(0xDC00 + (v & 0x3FF));
    } else {
      out += char16_t(*cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      // The ++i consumes the low surrogate here, so the loop does not meet it again as a lone one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate cannot be shown as UTF-8
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto cp = NextCodePoint(utf8, i);
    if (!cp) return std::nullopt;
    auto b = Cp1252Byte(*cp);
    if (!b) return std::nullopt;
    out += *b;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  for (char c : cp1252) {
    auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t(b));
  }
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Does not check the UTF-8 itself; a caller that needs valid text has to check it first.
std::string Utf8ToNarrowPath(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return "|" + std::string(utf8);
}

std::string NarrowPathToUtf8(std::string_view narrow) {
  if (!narrow.empty() && narrow[0] == '|') return std::string(narrow.substr(1));
  return Cp1252ToUtf8(narrow);
}

std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t u : text) {
    // Shifts rather than a memory copy fix the low byte first on any host: 0x20AC is stored as AC
    // 20.
    out += char(u & 0xFF);
    out += char(u >> 8);
  }
  return out;
}

}  // namespace tbuild
