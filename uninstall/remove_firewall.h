// Removing the firewall exceptions an installation added, as its [Firewall]
// section lists them.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>

namespace tess {

// `product_key`: the product's open Uninstall key (its InstallLocation
// resolves relative program paths). Works on UninstallState().firewall_text;
// entries whose removal failed stay there for the next attempt and are
// reported in the error log.
void RemoveFirewallExceptions(HKEY product_key);

// The same with the installation folder given; the text left to retry.
std::string RemoveFirewallEntries(std::string_view section, const std::wstring& install_dir);

}  // namespace tess
