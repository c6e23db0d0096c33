// Conversions from the project file's UTF-8 to the encodings the payload
// stores: UTF-16, code page 1252 for 8-bit text fields, and the narrow path
// form for paths (7-bit ASCII as is, anything else "|" + UTF-8), because the
// target system's ANSI code page is unknown at build time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tbuild {

// nullopt for malformed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// nullopt when a character has no code page 1252 byte (or the input is malformed).
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

std::string Utf8ToNarrowPath(std::string_view utf8);
std::string NarrowPathToUtf8(std::string_view narrow);

bool IsAscii(std::string_view text);

// UTF-16 text as the little-endian bytes the payload stores.
std::string Utf16Bytes(std::u16string_view text);

}  // namespace tbuild
