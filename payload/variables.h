// Variables such as %InstallDir% in paths, batch texts, shortcuts and registry
// entries, replaced by their current values, followed by the system's
// environment expansion.
#pragma once

#include <string>
#include <string_view>

namespace tess {

// The folders the run settles (the installation folder and those derived
// from it) and the previous installation's version, as the variables see them.
struct FolderValues {
  std::wstring install_dir;         // %InstallDir%
  std::wstring uninstall_dir;       // %UninstallDir%: install_dir + UninstallSubdir
  std::wstring shared_dir;          // %SharedDir%: the shared folder of kind 1 files
  std::wstring previous_version;    // %OldVersion%: DisplayVersion of the previous installation
  bool removable_media = false;     // %Portable%: installation onto a removable, CD-ROM or RAM-disk drive
};

// Replaces the 50 variables in their fixed order, then expands environment
// variables. Never fails: on trouble the text keeps the state it had reached.
void ExpandVariables(std::wstring& text, const FolderValues& folders);
inline std::wstring ExpandedVariables(std::wstring text, const FolderValues& folders) {
  ExpandVariables(text, folders);
  return text;
}

// The current value of one variable, named without its "%" signs and in its
// own letter case ("InstallDir"); empty for an unknown name.
std::wstring VariableValue(std::wstring_view name, const FolderValues& folders);

// %DesktopShortcuts%: set when the configuration's DesktopFolder is read.
std::wstring& DesktopShortcutsPath();

// The parts of a version text before the first and between the first and the
// second "." (%OldVersionMajor%, %OldVersionMinor%).
std::wstring VersionMajorPart(const std::wstring& version);
std::wstring VersionMinorPart(const std::wstring& version);

}  // namespace tess
