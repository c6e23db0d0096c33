// Which lines of Uninstall.DAT the uninstaller acts on. The file lies in the
// product's folder, so a damaged or altered copy must not make the
// uninstaller delete what the product never installed: every path is taken
// in its full, canonical form, and the system's own places are off limits
// unless they lie inside the installation folder.
#pragma once

#include "corelib/win.h"

#include <string>
#include <string_view>
#include <vector>

namespace tess {

enum class ScopeVerdict {
  kInside,           // act on it
  kNotFullPath,      // relative, a device or "\\?\" form, or a root
  kDotComponent,     // a "." or ".." component, an empty component, wildcards or a stream
  kTooLong,          // longer than any path the system accepts
  kSystemLocation,   // the Windows folder tree, or one of the system's own folders
};

// The places a removal line may not touch (outside the installation folder):
// folder trees whose content is never removed and single folders that are
// never removed themselves.
struct RemovalScope {
  std::wstring install_dir;
  std::vector<std::wstring> protected_trees;    // the Windows folder
  std::vector<std::wstring> protected_folders;  // desktop, start menu, profile, program files...
};

// The scope of the running system for `install_dir`.
RemovalScope SystemRemovalScope(const std::wstring& install_dir);

// For a file or a folder to remove.
ScopeVerdict CheckRemovalPath(std::wstring_view path, const RemovalScope& scope);

// True when `folder` is one of the protected folders, a drive root or the
// installation folder: emptied folders are removed up to, never including, it.
bool IsClimbStop(std::wstring_view folder, const RemovalScope& scope);

// The folders of `folders` that lie above the installation folder (the
// maker's folder the installation created for it), deepest first, each once;
// the protected folders and roots are never among them. They can only go
// after the installation folder, so the self-removal takes them.
std::vector<std::wstring> FoldersAboveInstallation(const std::vector<std::wstring>& folders,
                                                   const RemovalScope& scope);

// For a registry key to delete with its subkeys ("\HKLM\Software\Vendor"):
// false for roots, first-level keys and the system's shared keys.
bool RegistryKeyInScope(std::wstring_view path);

// Why a line was skipped, for the error log.
std::wstring ScopeVerdictText(ScopeVerdict verdict);

}  // namespace tess
