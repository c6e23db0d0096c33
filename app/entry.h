// The setup's entry sequence: prepares the process, reads the command line,
// hands over to the uninstaller or reads the payload and installs.
#pragma once

#include "corelib/win.h"

namespace tess {

[[noreturn]] void RunSetup(HINSTANCE instance);

}  // namespace tess
