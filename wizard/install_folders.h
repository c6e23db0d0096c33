// The folders of one installation run, settled by the wizard flow (or, in
// automatic mode, without pages) before the first installation step.
#pragma once

#include <string>

namespace tess {

struct InstallFolders {
  std::wstring install_dir;         // %InstallDir%
  std::wstring uninstall_dir;       // %UninstallDir%: install_dir + UninstallSubdir
  std::wstring shared_dir;          // the shared folder of kind 1 files
  std::wstring start_menu_folder;   // chosen start-menu folder name
  bool removable_media = false;     // installation onto a removable, CD-ROM or RAM-disk drive
  bool previous_installation = false;  // the product's Uninstall key was found
  std::wstring previous_version;    // DisplayVersion of the previous installation
};

InstallFolders& Folders();

}  // namespace tess
