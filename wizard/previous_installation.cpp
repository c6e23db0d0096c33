/*
 * Gathers what an earlier installation left in the registry into Previous() and Folders(), and
 * classifies its version against this one. The product's Uninstall key is read first; the
 * configured path value only fills in a missing install location.
 */
#include "wizard/previous_installation.h"

#include "corelib/code_page.h"
#include "corelib/folders.h"
#include "corelib/registry.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "uninstall/uninstall_data.h"
#include "wizard/registry_path_value.h"

namespace tess {
namespace {

constexpr size_t kMaxPathValue = 4096;

// Cuts a path from the registry to 4096 characters; shorter ones pass unchanged.
std::wstring Limited(std::wstring text) {
  if (text.size() > kMaxPathValue) text.resize(kMaxPathValue);
  return text;
}

}  // namespace

int CompareWithInstalledVersion(const std::string& installed, const std::string& ours, bool compare) {
  // With either version unknown there is no order to report. Otherwise installed "1.0" against
  // ours "2.0" gives kVersionOlderInstalled.
  if (!compare || installed.empty() || ours.empty()) return kVersionNotCompared;
  const int order = CompareVersions(installed, ours);
  return order == 0 ? kVersionSame : order < 0 ? kVersionOlderInstalled : kVersionNewerInstalled;
}

void LookUpPreviousInstallation() {
  PreviousInstallation& p = Previous();
  qx::RegistryKey key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, ProductUninstallKeyPath(), qx::kRegOpenOnly, KEY_READ) != qx::kRegOpenFailed) {
    p.key_found = true;
    p.install_location = Limited(key.ReadString(std::wstring_view(L"InstallLocation"), std::wstring_view()));
    p.display_version = key.ReadString(std::string_view("DisplayVersion"), std::string_view());
    p.shared_files = key.ReadString(std::wstring_view(L"SharedFiles"), std::wstring_view());
    p.start_menu = Limited(key.ReadString(std::wstring_view(L"ProductStartMenu"), std::wstring_view()));
  }
  const std::string& value_path = Config().InstallPathValue;
  if (p.install_location.empty() && !value_path.empty())
    p.install_location = Limited(ReadRegistryPathValue(qx::FromNarrowPath(value_path)));
  // The uninstall registration writes this value on every installation, so
  // it is recorded for removal whether or not it was needed here.
  if (!value_path.empty() && (Payload().product_flags2 & tformat::kFlags2RecordInstallPathValue))
    AddRemovalEntry(value_path, kRemoveRegistryValue);
  // Tested after the fallback, so it covers the location from either source.
  p.folder_exists = !p.install_location.empty() && qx::FolderExists(p.install_location);
  // Follows the Uninstall key alone: a folder found only through the path value does not count as
  // a previous installation here.
  Folders().previous_installation = p.key_found;
  Folders().previous_version = qx::FromNarrowPath(p.display_version);
}

}  // namespace tess
