// The system's installer service for one installer package, through its
// library loaded from the system folder on first use.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>

namespace qx {

inline constexpr UINT kInstallerLibraryMissing = ERROR_CALL_NOT_IMPLEMENTED;  // 120

// The service's result for `package` with `properties` ("REBOOT=R",
// "REMOVE=ALL"...), at user-interface level `ui_level` with `parent` as the
// owner of its windows; kInstallerLibraryMissing without the library.
UINT RunInstallerPackage(const std::wstring& package, std::wstring_view properties, int ui_level, HWND parent);

}  // namespace qx
