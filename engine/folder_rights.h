// Rights for ordinary users on the installation folder (and the shared
// folder when the product asks): right after the folders are prepared,
// before any file is written.
#pragma once

#include "corelib/win.h"

#include <string_view>

namespace tess {

// The step.
void GrantConfiguredFolderRights();

// Logs and applies the rights on one folder (created first when missing);
// 0 or the system error code. Refused targets are logged and skipped.
DWORD GrantFolderRights(std::wstring_view path);

// Folders whose rights are never opened up: drive roots, the Windows and
// system folders, the program-files and common-files folders themselves, the
// profiles folder and every user's profile folder.
bool RefusedRightsTarget(std::wstring_view path);

}  // namespace tess
