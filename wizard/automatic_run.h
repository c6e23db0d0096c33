// The checks and folder choices before the installation proper, without
// pages: what an automatic (or silent) run does between reading the
// configuration and loading the archive data.
#pragma once

#include <cstdint>

namespace tess {

// Returns when the installation may proceed; every refusal ends the process
// with code 1.
void RunAutomaticFlow();

// The disk-space estimate settled by the flow.
uint64_t& RequiredSpaceEstimate();

}  // namespace tess
