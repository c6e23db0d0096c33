// The flow of a run that shows the wizard: the checks, the language,
// greeting, password, licence and read-me pages, the previous installation's
// questions, the folder and start-menu pages, then the preparation.
#pragma once

#include "run/exit_codes.h"

#include <optional>

namespace tess {

// Nothing when the installation may proceed; else the code the run ends with.
std::optional<ExitCode> RunInteractiveFlow();

}  // namespace tess
