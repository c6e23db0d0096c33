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

// The folder a registry value names ("HKLM\..." or "HKCU\..."), variables
// expanded; nothing (reported) when it is empty or the folder is missing.
std::optional<std::wstring> InstallDirectoryFromRegistry(const std::wstring& registry_path);

// The earlier installation's folder, taken as it is; nothing (reported) when
// the installed version refuses a downgrade to this one. Sets the version
// comparison result.
std::optional<std::wstring> TakePreviousInstallationFolder();

// The /d: folder, else the prerequisite's folder for "<master>", else the
// configured default.
std::wstring DefaultInstallDirectory();

// Creates the chosen folder with its parents; false (reported) when it cannot.
bool CreateInstallFolder(const std::wstring& dir);

// "HKLM\..." or "HKCU\..." at the start, ignoring case.
bool IsRegistryForm(const std::wstring& default_dir);

}  // namespace tess
