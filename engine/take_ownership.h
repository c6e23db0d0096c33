// Ownership for the process's user and full access for everyone on one
// folder: the folder-rights step, which opens the installation folder to
// ordinary users. Never for a file that is to replace another at restart:
// whoever may change it could have it put in place.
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
