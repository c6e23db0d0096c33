// The installation directory without the directory page: from a registry
// value, from the previous installation, or the default (or the /d: override).
#pragma once

#include <optional>
#include <string>

namespace tess {

// The folder; nothing when the run is refused (an unusable folder, or the
// product refusing to go on), the reason reported. Requires
// LookUpPreviousInstallation() to have run.
std::optional<std::wstring> ChooseAutomaticInstallDirectory();

// Creates the chosen folder with its parents; false (reported) when it cannot.
bool CreateInstallFolder(const std::wstring& dir);

// "HKLM\..." or "HKCU\..." at the start, ignoring case.
bool IsRegistryForm(const std::wstring& default_dir);

}  // namespace tess
