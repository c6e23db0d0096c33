// The installation run from the checks before the files to the exit: the
// steps in their order, with their progress values.
#pragma once

#include "corelib/win.h"

namespace tess {

// `own_file` is the program's own file, open for reading (the archive may be
// read from it). Ends the process (code 1 at the normal end).
[[noreturn]] void RunInstallation(HANDLE own_file);

}  // namespace tess
