// The checks and folder choices before the installation proper, without
// pages: what an automatic (or silent) run does between reading the
// configuration and loading the archive data.
#pragma once

#include "run/exit_codes.h"

#include <cstdint>
#include <optional>

namespace tess {

// Nothing when the installation may proceed; else the code the run ends with
// (the reason has been reported).
std::optional<ExitCode> RunAutomaticFlow();

// The disk-space estimate settled by the flow.
uint64_t& RequiredSpaceEstimate();

}  // namespace tess
