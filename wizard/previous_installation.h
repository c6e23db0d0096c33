// The check for the product's earlier installation.
#pragma once

#include "run/previous_installation.h"

#include <string>

namespace tess {

// Reads the product's Uninstall key (only opened, never created); fills
// Previous() and the installation folders' record of it.
void LookUpPreviousInstallation();

// 3 when the product asks for no comparison or a version is empty, else 4, 5 or 6.
int CompareWithInstalledVersion(const std::string& installed, const std::string& ours, bool compare);

}  // namespace tess
