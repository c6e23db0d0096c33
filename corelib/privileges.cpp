/*
 * Enables privileges in the process's own token, either for good or for the lifetime of a
 * ScopedPrivilege, which keeps the token open to restore the old state.
 */
#include "corelib/privileges.h"

namespace qx {
namespace {

bool OpenOwnToken(UniqueHandle& token) {
  return OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()) != 0;
}

bool Wanted(const wchar_t* name, TOKEN_PRIVILEGES& wanted) {
  wanted = {};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid) != 0;
}

}  // namespace

bool EnablePrivilege(const wchar_t* name) {
  UniqueHandle token;
  TOKEN_PRIVILEGES wanted;
  if (!OpenOwnToken(token) || !Wanted(name, wanted)) return false;
  // Succeeds even when the token lacks the privilege; the last error tells.
  return AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

ScopedPrivilege::ScopedPrivilege(const wchar_t* name) {
  TOKEN_PRIVILEGES wanted;
  if (!OpenOwnToken(token_) || !Wanted(name, wanted)) return;
  DWORD size = sizeof previous_;
  // The previous state lists only what this call changed: a privilege that was already enabled
  // leaves a count of 0, and the destructor then switches nothing off.
  changed_ = AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof previous_, &previous_, &size) &&
             GetLastError() == ERROR_SUCCESS;
}

ScopedPrivilege::~ScopedPrivilege() {
  if (changed_) AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
}

}  // namespace qx
