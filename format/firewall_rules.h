// The configured firewall exceptions: entries separated by the byte 0x80,
// each with four ";" fields (port or program, name, protocol bits, options).
// Portable: the builder joins them, the engine checks them when the
// configuration is read and acts on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tformat {

inline constexpr char kFirewallEntrySeparator = '\x80';
inline constexpr char kFirewallFieldSeparator = ';';

inline constexpr unsigned kFirewallTcp = 0x1;
inline constexpr unsigned kFirewallUdp = 0x2;

struct FirewallRule {
  std::string text;     // the entry as stored: what the uninstaller is given
  std::string target;   // a port number or a program path (8-bit)
  std::string name;     // empty: the product's name
  unsigned protocols = 0;
  std::string options;  // a "1" anywhere: not recorded for removal
  std::optional<int> port;  // set when the target is digits only (1 to 65535)

  bool Recorded() const { return options.find('1') == std::string::npos; }
};

// The entries in their order, empty entries skipped; nullopt when an entry
// has other than four fields, or a target of digits only that is no port.
std::optional<std::vector<FirewallRule>> ParseFirewallRules(std::string_view text);

// 0, or the corruption code of a malformed list.
int CheckFirewallRules(std::string_view text);

// The value of a target of digits only (saturating above the port range);
// nullopt for anything else (then the target is a program path).
std::optional<long> DigitsValue(std::string_view target);

}  // namespace tformat
