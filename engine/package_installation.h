// Installer packages (kind 11), right after their file is written: installed
// by the system's installer service with restarts suppressed; a package the
// product removes again is listed for the uninstaller ([MSI]).
#pragma once

#include <string>
#include <string_view>

#include "corelib/win.h"
#include "engine/install_lists.h"

namespace tess {

inline constexpr UINT kPackageLibraryMissing = ERROR_CALL_NOT_IMPLEMENTED;  // 120

// The installer service's result for `package`, at user-interface level
// `ui_level` with `parent` as the owner of its windows; kPackageLibraryMissing
// when the system has no installer library.
UINT RunPackage(const std::wstring& package, std::wstring_view properties, int ui_level, HWND parent);

void InstallPackage(const InstalledRecord& installed);

// The [MSI] line of a package: "path",level CR LF.
std::string PackageLine(std::string_view narrow_path, int ui_level);

}  // namespace tess
