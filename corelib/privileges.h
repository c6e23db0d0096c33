// Privileges of the process's own token.
#pragma once

#include "corelib/handles.h"
#include "corelib/win.h"

namespace qx {

// Enables the named privilege (SE_..._NAME) for the rest of the process;
// false when the token does not hold it.
bool EnablePrivilege(const wchar_t* name);

// Enables the named privilege while it lives, then puts back the state it had.
class ScopedPrivilege {
 public:
  explicit ScopedPrivilege(const wchar_t* name);
  ~ScopedPrivilege();
  ScopedPrivilege(const ScopedPrivilege&) = delete;
  ScopedPrivilege& operator=(const ScopedPrivilege&) = delete;

  bool enabled() const { return changed_; }

 private:
  UniqueHandle token_;
  TOKEN_PRIVILEGES previous_{};
  bool changed_ = false;
};

}  // namespace qx
