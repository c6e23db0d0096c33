// The uninstaller's progress window: the pages' progress template in the
// banner layout, over the background window, with its Cancel button
// disabled (a removal half done is not undone). While it is open it receives
// the run's progress, status texts and the names of the files removed.
#pragma once

#include <string_view>

namespace tess {

// Opens it; false when it could not be created (no display, no template).
bool OpenUninstallProgressWindow();
void CloseUninstallProgressWindow();
bool UninstallProgressWindowOpen();

// A path being removed: in the window's file-name line when it is open,
// otherwise as the status text.
void ShowRemovalName(std::wstring_view path);

}  // namespace tess
