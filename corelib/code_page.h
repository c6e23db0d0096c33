// Conversions between UTF-16 and 8-bit code pages, and the narrow path form:
// the 8-bit form in which paths and texts are kept in data files, registry
// values and batch texts (7-bit ASCII as is; the code page when the text
// survives a round trip through it; otherwise "|" followed by UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace qx {

inline constexpr int kCodePageAnsi = -1;        // the system's ANSI code page (CP_ACP)
inline constexpr int kCodePageNone = 0;         // narrow path form: no code page given
inline constexpr int kCodePageUtf16 = 1200;     // UTF-16 little-endian bytes, copied
inline constexpr int kCodePageUtf16BE = 1201;   // UTF-16 big-endian bytes (swapped)
inline constexpr int kCodePageWestern = 1252;   // 8-bit message formats
inline constexpr int kCodePageUsAscii = 20127;  // converted as 1252
inline constexpr int kCodePageUtf8 = 65001;     // CP_UTF8

// use_default_char: characters the code page lacks become its default
// character; otherwise such a text fails. UTF-8 never uses a default character.
// On failure `out` is empty and the result false.
bool WideToCodePage(std::wstring_view in, int code_page, std::string& out, bool use_default_char = true);
// Invalid input (for example malformed UTF-8) fails: false and an empty `out`.
bool CodePageToWide(std::string_view in, int code_page, std::wstring& out);

// Empty on failure (a lone surrogate in the text).
std::string ToNarrowPath(std::wstring_view text, int code_page = kCodePageAnsi);
// A leading "|" means UTF-8; anything else is decoded with the code page
// (kCodePageNone means the ANSI code page here). Empty on failure.
std::wstring FromNarrowPath(std::string_view text, int code_page = kCodePageAnsi);

// The ANSI code page's 8-bit text, "?" (its default character) for what it
// lacks; and back. Empty on failure.
std::string ToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);

// Empty on failure.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// True when every unit is 7-bit ASCII.
bool IsAscii(std::wstring_view text);

}  // namespace qx
