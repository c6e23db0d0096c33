// Driver packages (kind 10), after the type libraries: each information file
// is copied into the system's driver store; where it landed is listed for
// the uninstaller ([INF]).
#pragma once

#include <string>

namespace tess {

void InstallDriver(const std::wstring& path);

// The step: every driver of the installation lists.
void InstallDrivers();

}  // namespace tess
