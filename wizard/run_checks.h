// The checks that decide whether the run may go on at all, before any page
// about the installation: the same in automatic and interactive runs.
#pragma once

#include <string>

namespace tess {

// Each returns false when it refused the run (the reason is reported; the
// caller ends the run with kExitRefused).
bool CheckBitness();
bool CheckExcludedSystems();
// The product needs another one installed first (and in a version not below
// the one it names).
bool CheckPrerequisite();
bool ClaimSingleInstance();

// All of the above, in their order.
bool RunStartChecks();

// The prerequisite's folder when the default installation folder is
// "<master>" (empty otherwise, or before CheckPrerequisite).
const std::wstring& PrerequisiteFolder();

}  // namespace tess
