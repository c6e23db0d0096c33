// The flow between reading the configuration and installing: with the
// wizard's pages, or without them in automatic mode.
#pragma once

#include "run/exit_codes.h"

#include <optional>

namespace tess {

// Nothing when the installation may proceed; else the code the run ends with.
std::optional<ExitCode> RunWizardFlow();

}  // namespace tess
