// Taking back what a shared file registered when its last user goes: a
// self-registering library through the system's registration program (and,
// when that fails, its own DllUnregisterServer, guarded), a type library
// through the automation library, guarded too.
#pragma once

#include "corelib/win.h"

#include <string>

namespace tess {

// How long the registration program may take for one library.
inline constexpr DWORD kUnregistrationTimeoutMs = 60000;

// True when the program or the library's own function did it; a crash inside
// the library counts as a failure and the uninstallation goes on.
bool UnregisterServerFile(const std::wstring& path);
bool UnregisterTypeLibraryFile(const std::wstring& path);

}  // namespace tess
