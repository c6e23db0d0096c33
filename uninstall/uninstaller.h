// Removal of an installed product, started as setup.exe /u:"name".
#pragma once

#include "run/exit_codes.h"

#include <string>

namespace tess {

// The run's exit code: kExitRefused when no such product is installed or the
// key cannot be opened for changing.
ExitCode RunUninstaller(const std::wstring& name);

}  // namespace tess
