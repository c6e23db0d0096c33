// Ownership for the process's user and modify rights for the built-in Users
// group on one folder: the folder-rights step, which lets ordinary users write
// in the installation folder. Never for a file that is to replace another at
// restart: whoever may change it could have it put in place.
#pragma once

#include "corelib/win.h"

#include <string_view>
#include <vector>

namespace tess {

// Read, write, execute and delete; neither changing the access list nor
// taking ownership, so the folder's users cannot lock out the others.
inline constexpr DWORD kUsersModifyRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

// Makes the process's user the owner (the take-ownership and restore
// privileges are enabled for the call only), removes every access-denied
// entry and grants the Users group modify rights, inherited by subfolders and
// files. 0 on success, otherwise the system error code.
DWORD TakeOwnershipForUsersModify(std::wstring_view path);

// `base` with the Users entry added, in a list the caller frees with
// LocalFree; 0 or the system error code.
DWORD WithUsersModify(PACL base, PACL* result);

// `dacl` without its access-denied entries, as an ACL in the returned bytes;
// empty when there is no list.
std::vector<BYTE> WithoutDenyEntries(PACL dacl);

}  // namespace tess
