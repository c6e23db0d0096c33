// Installer packages (kind 11), right after their file is written: installed
// by the system's installer service with restarts suppressed; a package the
// product removes again is listed for the uninstaller ([MSI]).
#pragma once

#include <string>
#include <string_view>

#include "engine/install_lists.h"

namespace tess {

void InstallPackage(const InstalledRecord& installed);

// The [MSI] line of a package: "path",level CR LF.
std::string PackageLine(std::string_view narrow_path, int ui_level);

}  // namespace tess
