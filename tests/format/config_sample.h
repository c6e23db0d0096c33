// Sample configurations for the format tests.
#pragma once

#include <cstdint>
#include <vector>

#include "format/config_record.h"

namespace tformat::testing {

// Every stored field set to a value other than its default; both conditional
// groups (prerequisite, uninstaller icon) present.
InstallerConfig FullConfig();

// The smallest configuration that reads back: one language, one string.
InstallerConfig MinimalConfig();

std::vector<uint8_t> Stream(const InstallerConfig& config);

}  // namespace tformat::testing
