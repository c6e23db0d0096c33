// The product that must be installed before this one: found through its
// Uninstall key, with a version not lower than the one the product needs.
// Both the automatic and the interactive flow run it.
#pragma once

#include <string>

namespace tess {

// False when the prerequisite is missing or too old (reported: the run ends
// with kExitRefused). Accepts at once when the product names none.
bool CheckPrerequisite();

// The prerequisite's InstallLocation when the product installs into it
// (installation folder "<master>"); empty otherwise.
const std::wstring& PrerequisiteFolder();

}  // namespace tess
