/*
 * Takes an installation's firewall entries back out and keeps the text of those that failed.
 * RemoveFirewallExceptions passes the stored section and the installation folder to
 * RemoveFirewallEntries, which parses the lines, connects once, removes entry by entry and returns
 * the remainder, which replaces the stored section.
 */
#include "uninstall/remove_firewall.h"

#include "corelib/code_page.h"
#include "corelib/firewall.h"
#include "corelib/path.h"
#include "format/firewall_rules.h"
#include "payload/variables.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <vector>

namespace tess {
namespace {

std::wstring InstallLocation(HKEY key) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"InstallLocation", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // Registry text may lack its terminating zero; the extra zeroed element supplies one, and size
  // still limits the second read to the bytes reported by the first.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  return buffer.data();
}

// 0 when every operation of the entry succeeded, else the last failure.
int RemoveEntry(const tformat::FirewallRule& rule, const std::wstring& install_dir) {
  // Both protocols are tried even when the first fails. If TCP fails with 5 and UDP succeeds, 5 is
  // returned and the whole entry is kept for a retry.
  int failure = 0;
  if (rule.port) {
    if (rule.protocols & tformat::kFirewallTcp)
      if (const int code = qx::ClosePort(*rule.port, qx::kProtocolTcp)) failure = code;
    if (rule.protocols & tformat::kFirewallUdp)
      if (const int code = qx::ClosePort(*rule.port, qx::kProtocolUdp)) failure = code;
    return failure;
  }
  FolderValues folders;
  folders.install_dir = install_dir;
  // Variables are expanded first, as only the expanded text shows whether the path is relative to
  // the installation folder.
  std::wstring path = ExpandedVariables(qx::FromNarrowPath(rule.target, qx::kCodePageWestern), folders);
  qx::ResolvePath(path, install_dir);
  return qx::RemoveProgramException(path);
}

}  // namespace

std::string RemoveFirewallEntries(std::string_view section, const std::wstring& install_dir) {
  std::string left;
  std::vector<tformat::FirewallRule> rules;
  for (const std::string_view line : SplitDataLines(section)) {
    // One entry per line; a line without four fields is no entry.
    const auto parsed = tformat::ParseFirewallRules(line);
    if (parsed && parsed->size() == 1) rules.push_back((*parsed)[0]);
  }
  // Without a usable entry the firewall service is not contacted, and the section becomes empty.
  if (rules.empty()) return left;
  if (const int code = qx::ConnectFirewall()) {
    ErrorLog() += "Failed to connect to the firewall service: code " + std::to_string(code) + "\r\n";
    qx::ReleaseFirewall();
    // Nothing was removed, so the section goes back whole, including lines that did not parse.
    return std::string(section);
  }
  for (const tformat::FirewallRule& rule : rules) {
    if (const int code = RemoveEntry(rule, install_dir)) {
      ErrorLog() += "Failed to remove firewall exception \"" + rule.text + "\", code " + std::to_string(code) + "\r\n";
      left += rule.text + "\r\n";
    }
  }
  qx::ReleaseFirewall();
  return left;
}

void RemoveFirewallExceptions(HKEY product_key) {
  std::string& section = UninstallState().firewall_text;
  // The view into the section stays valid during the call, since the assignment happens only after
  // the result is complete.
  section = RemoveFirewallEntries(section, InstallLocation(product_key));
}

}  // namespace tess
