// The product's earlier installation, as its Uninstall key records it, and
// how its version compares with this installer's: found by the flow's checks,
// read by the steps.
#pragma once

#include <string>

namespace tess {

// Version comparison results (also the string ids of the reinstall question).
inline constexpr int kVersionNotCompared = 3;
inline constexpr int kVersionSame = 4;
inline constexpr int kVersionOlderInstalled = 5;  // an upgrade
inline constexpr int kVersionNewerInstalled = 6;  // a downgrade

struct PreviousInstallation {
  bool key_found = false;
  std::wstring install_location;  // InstallLocation, or the InstallPathValue value
  std::string display_version;    // DisplayVersion (%OldVersion%), ANSI
  std::wstring shared_files;
  std::wstring start_menu;        // ProductStartMenu
  bool folder_exists = false;
  int version_result = kVersionNotCompared;
};

PreviousInstallation& Previous();

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\" + UninstallKey.
std::wstring ProductUninstallKeyPath();

}  // namespace tess
