/*
 * Converts text between UTF-16 and 8-bit forms, copying or swapping bytes itself for the two
 * UTF-16 values and asking Windows for the rest. WideToCodePage and CodePageToWide do the work:
 * they call FromWide or ToWide once to measure and once to fill the buffer, and the other
 * conversions are built on them. A failure empties the output through Fail, so the wrappers that
 * return a string can ignore the result and hand back an empty one.
 */
#include "corelib/code_page.h"

#include "corelib/win.h"

#include <climits>

namespace qx {
namespace {

// The system's number for one of our code page values.
UINT SystemCodePage(int code_page) {
  if (code_page == kCodePageAnsi || code_page == kCodePageNone) return CP_ACP;
  if (code_page == kCodePageUsAscii) return kCodePageWestern;
  return static_cast<UINT>(code_page);
}

// Some code pages (UTF-8, the ISO-2022 and ISCII families...) refuse flags;
// those conversions are retried without.
int ToWide(UINT cp, DWORD flags, std::string_view in, wchar_t* out, int out_size) {
  int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out, out_size);
  // Only a refusal of the flags is retried. A zero for another reason, such as malformed UTF-8,
  // stays zero, and the callers take it as failure.
  if (n == 0 && flags != 0 && GetLastError() == ERROR_INVALID_FLAGS)
    n = MultiByteToWideChar(cp, 0, in.data(), static_cast<int>(in.size()), out, out_size);
  return n;
}

int FromWide(UINT cp, DWORD flags, std::wstring_view in, char* out, int out_size, BOOL* used_default) {
  int n = WideCharToMultiByte(cp, flags, in.data(), static_cast<int>(in.size()), out, out_size, nullptr,
                              used_default);
  if (n == 0 && flags != 0 && GetLastError() == ERROR_INVALID_FLAGS)
    n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out, out_size, nullptr, used_default);
  return n;
}

bool Fail(std::string& out) {
  out.clear();
  return false;
}
bool Fail(std::wstring& out) {
  out.clear();
  return false;
}

}  // namespace

bool IsAscii(std::wstring_view text) {
  for (wchar_t c : text)
    if (c >= 0x80) return false;
  return true;
}

bool WideToCodePage(std::wstring_view in, int code_page, std::string& out, bool use_default_char) {
  out.clear();
  // The system calls count in int. A UTF-16 unit needs at most three bytes in UTF-8, so a quarter
  // of INT_MAX leaves room for the result.
  if (in.size() > INT_MAX / 4) return Fail(out);
  if (code_page == kCodePageUtf16 || code_page == kCodePageUtf16BE) {
    out.resize(in.size() * 2);
    const bool swap = code_page == kCodePageUtf16BE;
    for (size_t i = 0; i < in.size(); ++i) {
      auto u = static_cast<unsigned>(in[i]);
      // The low byte goes first, or second when swapped: U+00E9 becomes E9 00, or 00 E9 for
      // big-endian.
      out[2 * i + (swap ? 1 : 0)] = static_cast<char>(u & 0xFF);
      out[2 * i + (swap ? 0 : 1)] = static_cast<char>(u >> 8);
    }
    return true;
  }
  // The system call answers a length of zero with zero, which would be taken for a failure below.
  if (in.empty()) return true;
  const UINT cp = SystemCodePage(code_page);
  const bool utf8 = cp == CP_UTF8;
  // UTF-8 takes neither a default character nor the question whether one was used.
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  // With a null pointer used_default stays FALSE, so replaced characters pass; otherwise one
  // replaced character makes the whole text fail after the second call.
  BOOL* used_default_ptr = utf8 || use_default_char ? nullptr : &used_default;
  int n = FromWide(cp, flags, in, nullptr, 0, used_default_ptr);
  if (n <= 0) return Fail(out);
  out.resize(n);
  n = FromWide(cp, flags, in, out.data(), n, used_default_ptr);
  if (n <= 0 || used_default) return Fail(out);
  out.resize(n);
  return true;
}

bool CodePageToWide(std::string_view in, int code_page, std::wstring& out) {
  out.clear();
  if (in.size() > INT_MAX / 2) return Fail(out);
  if (code_page == kCodePageUtf16 || code_page == kCodePageUtf16BE) {
    if (in.size() % 2 != 0) return Fail(out);
    out.resize(in.size() / 2);
    const bool swap = code_page == kCodePageUtf16BE;
    for (size_t i = 0; i < out.size(); ++i) {
      // Read as unsigned char: a byte such as E9 would otherwise extend its sign into the upper
      // half of the unit.
      auto lo = static_cast<unsigned char>(in[2 * i + (swap ? 1 : 0)]);
      auto hi = static_cast<unsigned char>(in[2 * i + (swap ? 0 : 1)]);
      out[i] = static_cast<wchar_t>(lo | hi << 8);
    }
    return true;
  }
  if (in.empty()) return true;
  const UINT cp = SystemCodePage(code_page);
  const DWORD flags = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : MB_PRECOMPOSED;
  int n = ToWide(cp, flags, in, nullptr, 0);
  if (n <= 0) return Fail(out);
  out.resize(n);
  n = ToWide(cp, flags, in, out.data(), n);
  if (n <= 0) return Fail(out);
  out.resize(n);
  return true;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  WideToCodePage(text, kCodePageUtf8, out);
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  CodePageToWide(text, kCodePageUtf8, out);
  return out;
}

std::string ToNarrowPath(std::wstring_view text, int code_page) {
  if (IsAscii(text)) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return out;
  }
  if (code_page != kCodePageNone) {
    std::string narrow;
    std::wstring back;
    // Two tests: no character was replaced, and decoding the bytes gives the same text again. If
    // either fails, the text is kept as UTF-8 behind the bar.
    if (WideToCodePage(text, code_page, narrow, false) && CodePageToWide(narrow, code_page, back) &&
        back == text)
      return narrow;
  }
  std::string utf8 = WideToUtf8(text);
  // The text is not empty here, so an empty result means the conversion failed; a bare "|" must
  // not stand for it.
  if (utf8.empty()) return {};
  return "|" + utf8;
}

std::wstring FromNarrowPath(std::string_view text, int code_page) {
  if (!text.empty() && text.front() == '|') return Utf8ToWide(text.substr(1));
  std::wstring out;
  CodePageToWide(text, code_page, out);
  return out;
}

std::string ToAnsi(std::wstring_view text) {
  std::string out;
  WideToCodePage(text, kCodePageAnsi, out, true);
  return out;
}

std::wstring AnsiToWide(std::string_view text) {
  std::wstring out;
  CodePageToWide(text, kCodePageAnsi, out);
  return out;
}

}  // namespace qx
