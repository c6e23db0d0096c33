// A notification URL as it is sent: trimmed, its placeholders (letter case
// ignored) replaced: %version% by the product's DisplayVersion, %OS% by the
// system's code, %OSMajor% and %OSMinor% by its version numbers, %OSName% by
// its short name. Texts are 8-bit (ANSI code page).
#pragma once

#include <string>
#include <string_view>

namespace tess {

struct SystemFacts {
  int os_code = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string os_name;  // the short form
};

// "%" and two upper-case hex digits for every byte of 32 or less, of 127 or
// more, and for the characters that mean something in a URL; others unchanged.
std::string PercentEncodeValue(std::string_view text);

std::string FillUrlPlaceholders(std::string_view url, std::string_view display_version, const SystemFacts& system);

// The running system's facts.
SystemFacts CurrentSystemFacts();

}  // namespace tess
