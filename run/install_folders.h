// The folders of one installation run, settled by the wizard flow (or, in
// automatic mode, without pages) before the first installation step.
#pragma once

#include "payload/variables.h"

#include <string>

namespace tess {

struct InstallFolders : FolderValues {
  std::wstring start_menu_folder;   // chosen start-menu folder name
  bool previous_installation = false;  // the product's Uninstall key was found
};

InstallFolders& Folders();

// The variables expanded with this run's folders.
inline void ExpandRunVariables(std::wstring& text) { ExpandVariables(text, Folders()); }

}  // namespace tess
