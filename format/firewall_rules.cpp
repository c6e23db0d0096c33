/*
 * Cuts the stored list at the entry byte, then each entry at the field byte, and copies the pieces
 * into rules that own their strings, so the result outlives the text. One malformed entry rejects
 * the whole list. The check runs this same parse and keeps just its success, so the two cannot
 * disagree.
 */
#include "format/firewall_rules.h"

#include "format/corruption.h"

namespace tformat {
namespace {

// Empty parts are kept: "80;;3;" gives "80", "", "3" and "", so a blank name or options still
// counts toward the four fields. The parts are views into the caller's text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Lenient: reading stops at the first non-digit, so "3x" gives 3 and an empty field 0.
unsigned Bits(std::string_view field) {
  unsigned value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') break;
    value = value * 10 + unsigned(c - '0');
    if (value > 0xFFFF) break;
  }
  return value;
}

}  // namespace

std::optional<long> DigitsValue(std::string_view target) {
  if (target.empty()) return std::nullopt;
  long value = 0;
  for (const char c : target) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value <= 65535) value = value * 10 + (c - '0');  // past the range it stays past it
  }
  return value;
}

std::optional<std::vector<FirewallRule>> ParseFirewallRules(std::string_view text) {
  std::vector<FirewallRule> rules;
  for (std::string_view entry : Split(text, kFirewallEntrySeparator)) {
    // The builder ends each entry with a line break; it belongs to no field.
    while (!entry.empty() && (entry.back() == '\r' || entry.back() == '\n')) entry.remove_suffix(1);
    while (!entry.empty() && (entry.front() == '\r' || entry.front() == '\n')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    const std::vector<std::string_view> fields = Split(entry, kFirewallFieldSeparator);
    if (fields.size() != 4) return std::nullopt;
    FirewallRule rule;
    rule.text = entry;
    rule.target = fields[0];
    rule.name = fields[1];
    rule.protocols = Bits(fields[2]);
    rule.options = fields[3];
    // "0" and "70000" reject the list, while a program path or an empty target leaves the port
    // unset.
    if (const std::optional<long> digits = DigitsValue(fields[0])) {
      if (*digits < 1 || *digits > 65535) return std::nullopt;
      rule.port = int(*digits);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

int CheckFirewallRules(std::string_view text) {
  return ParseFirewallRules(text) ? kOk : kFirewallRecordFields;
}

}  // namespace tformat
