// Starting a program or opening a document or address for the signed-in user
// rather than with the installer's elevated rights.
#pragma once

#include <string>

namespace qx {

// Opens `target` (a program, a document or a URL) with `arguments`; false
// with the system's error as last error when it could not be started.
bool OpenUnelevated(const std::wstring& target, const std::wstring& arguments = {},
                    const std::wstring& folder = {});

// Whether the desktop's shell can be asked to start programs (no desktop
// shell runs in some sessions and emulators).
bool ShellRouteAvailable();

}  // namespace qx
