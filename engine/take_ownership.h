// Ownership for the process's user and full access for everyone on one file
// or folder: used on the temporary files that replace locked files at the
// next restart, and by the folder-rights step.
#pragma once

#include "corelib/win.h"

#include <string_view>

namespace tess {

// Makes the process's user the owner (the take-ownership and restore
// privileges are enabled for the call only), removes every access-denied
// entry and grants the Everyone group full access, inherited by subfolders and
// files. 0 on success, otherwise the system error code.
DWORD TakeOwnershipWithFullAccess(std::wstring_view path);

}  // namespace tess
