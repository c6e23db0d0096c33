/*
 * Adds the configured exceptions to the system firewall and notes the ones that took for the
 * uninstaller. AddFirewallExceptions parses the rules, connects to the firewall, and hands a rule
 * with a port to OpenConfiguredPort and one without to AddConfiguredProgram. Their return value
 * decides whether the rule's text joins the uninstall data. A rule that fails is logged and the
 * next one still runs.
 */
#include "engine/firewall_exceptions.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/firewall.h"
#include "corelib/path.h"
#include "format/firewall_rules.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <string>

namespace tess {
namespace {

// A rule without a name of its own appears under the product's display name.
std::wstring ExceptionName(const tformat::FirewallRule& rule) {
  return rule.name.empty() ? Wide(Config().DisplayName) : qx::FromNarrowPath(rule.name, qx::kCodePageWestern);
}

// True when any of the port's operations succeeded.
bool OpenConfiguredPort(const tformat::FirewallRule& rule) {
  bool any = false;
  const std::wstring name = ExceptionName(rule);
  struct Protocol {
    unsigned bit;
    int number;
    const char* label;
  };
  for (const Protocol p : {Protocol{tformat::kFirewallTcp, qx::kProtocolTcp, "TCP"},
                           Protocol{tformat::kFirewallUdp, qx::kProtocolUdp, "UDP"}}) {
    // The two protocols are tried independently: a rule with both bits makes two calls, and one
    // with neither opens nothing and returns false.
    if (!(rule.protocols & p.bit)) continue;
    if (const int code = qx::OpenPort(*rule.port, p.number, name)) {
      LogFormat("Failed to open firewall port %d, code %d\r\n", *rule.port, code);
    } else {
      LogFormat("Added firewall exception: %s port %d\r\n", p.label, *rule.port);
      any = true;
    }
  }
  return any;
}

bool AddConfiguredProgram(const tformat::FirewallRule& rule) {
  std::wstring path = qx::FromNarrowPath(rule.target, qx::kCodePageWestern);
  // Variables are expanded before the path is resolved against the installation folder, so that
  // ResolvePath works on the final text.
  ExpandRunVariables(path);
  qx::ResolvePath(path, Folders().install_dir);
  if (!qx::FileExists(path)) {
    LogWide(L"Failed to add firewall exception for \"" + path + L"\": file does not exist\r\n");
    return false;
  }
  if (const int code = qx::AddProgramException(path, ExceptionName(rule))) {
    LogWide(L"Failed to add firewall exception for \"" + path + L"\", code " + std::to_wstring(code) + L"\r\n");
    return false;
  }
  LogWide(L"Added firewall exception: " + path + L"\r\n");
  return true;
}

}  // namespace

void AddFirewallExceptions() {
  const std::string& text = Config().FirewallRules;
  if (text.empty()) return;
  // Removable media alone does not skip the step; the product flag must be set as well.
  if (Folders().removable_media && (Payload().product_flags2 & tformat::kFlags2NoFirewallOnRemovableMedia)) return;
  // Checked when the configuration was read; a list that no longer parses
  // adds nothing.
  const auto rules = tformat::ParseFirewallRules(text);
  if (!rules || rules->empty()) return;
  if (const int code = qx::ConnectFirewall()) {
    LogFormat("Failed to connect to the firewall service: code %d\r\n", code);
    // The release is also made after a failed connection, so both ways out past ConnectFirewall
    // end with it.
    qx::ReleaseFirewall();
    return;
  }
  for (const tformat::FirewallRule& rule : *rules) {
    const bool added = rule.port ? OpenConfiguredPort(rule) : AddConfiguredProgram(rule);
    // A port whose TCP side opened is closed again even when UDP failed.
    if (added && rule.Recorded()) UninstallState().firewall_text += rule.text + "\r\n";
  }
  qx::ReleaseFirewall();
}

}  // namespace tess
