/*
 * Turns a configured URL into the one that is sent, in a single pass from left to right over the
 * trimmed text. At each position the placeholders are tried; a match appends its value and skips
 * the name, anything else is copied by one character. Inserted values are not scanned again, so a
 * version text that spells a placeholder is not expanded.
 */
#include "notify/url_placeholders.h"

#include "corelib/system_info.h"

#include <algorithm>
#include <cctype>

namespace tess {
namespace {

bool MatchesNoCase(std::string_view text, size_t at, std::string_view word) {
  // Needs `at` within the text: a larger one would wrap the unsigned subtraction.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PercentEncodeValue(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kReserved = "/%?&\"#<>()[];:@=+\\|~^'*!";
  std::string out;
  for (const char c : text) {
    // The unsigned value keeps both digit indexes within 0 to 15; byte 0xE9 gives "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte >= 127 || kReserved.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string FillUrlPlaceholders(std::string_view raw, std::string_view display_version, const SystemFacts& system) {
  const std::string_view url = Trim(raw);
  // Longer names first: "%OS%" must not take the start of "%OSName%".
  const std::pair<std::string_view, std::string> values[] = {
      {"%version%", PercentEncodeValue(display_version)},
      {"%OSMajor%", std::to_string(system.major)},
      {"%OSMinor%", std::to_string(system.minor)},
      {"%OSName%", PercentEncodeValue(system.os_name)},
      {"%OS%", std::to_string(system.os_code)},
  };
  std::string out;
  for (size_t i = 0; i < url.size();) {
    const auto match = std::find_if(std::begin(values), std::end(values),
                                    [&](const auto& value) { return MatchesNoCase(url, i, value.first); });
    if (match == std::end(values)) {
      // An unknown "%" is copied as it stands, so an escape such as "%20" already in the URL
      // survives.
      out += url[i++];
    } else {
      out += match->second;
      i += match->first.size();
    }
  }
  return out;
}

SystemFacts CurrentSystemFacts() {
  const qx::OsVersionRecord& os = qx::OsVersion();
  // Filled by position: the order must follow the fields of SystemFacts.
  return {qx::OsCode(os), os.major, os.minor, qx::OsName(os, qx::kOsNameShort)};
}

}  // namespace tess
