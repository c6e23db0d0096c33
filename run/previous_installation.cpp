/*
 * Keeps the record of the earlier installation and builds its Uninstall key's path, without a root
 * key.
 */
#include "run/previous_installation.h"

#include "payload/installer_config.h"

namespace tess {

PreviousInstallation& Previous() {
  static PreviousInstallation previous;
  return previous;
}

std::wstring ProductUninstallKeyPath() {
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Wide(Config().UninstallKey);
}

}  // namespace tess
