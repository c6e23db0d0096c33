// The configured firewall exceptions (ports and programs), added after the
// file associations; each entry that took is listed for the uninstaller.
#pragma once

namespace tess {

void AddFirewallExceptions();

}  // namespace tess
