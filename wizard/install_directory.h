// The installation directory without the directory page: from a registry
// value, from the previous installation, or the default (or the /d: override).
#pragma once

#include <string>

namespace tess {

// Ends the process (code 1) where the product refuses to go on. Requires
// LookUpPreviousInstallation() to have run.
std::wstring ChooseAutomaticInstallDirectory();

// "HKLM\..." or "HKCU\..." at the start, ignoring case.
bool IsRegistryForm(const std::wstring& default_dir);

}  // namespace tess
