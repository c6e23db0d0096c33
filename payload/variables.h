// Variables such as %InstallDir% in paths, batch texts, shortcuts and registry
// entries, replaced by their current values, followed by the system's
// environment expansion.
#pragma once

#include <string>

namespace tess {

// Replaces the 50 variables in their fixed order, then expands environment
// variables. Never fails: on trouble the text keeps the state it had reached.
void ExpandVariables(std::wstring& text);
inline std::wstring ExpandedVariables(std::wstring text) {
  ExpandVariables(text);
  return text;
}

// %DesktopShortcuts%: set when the configuration's DesktopFolder is read.
std::wstring& DesktopShortcutsPath();

// The parts of a version text before the first and between the first and the
// second "." (%OldVersionMajor%, %OldVersionMinor%).
std::wstring VersionMajorPart(const std::wstring& version);
std::wstring VersionMinorPart(const std::wstring& version);

}  // namespace tess
