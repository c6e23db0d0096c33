/*
 * Decides from the text of a path or registry key whether removal may touch it. SystemRemovalScope
 * collects the installation folder and the system's places once; the path checks then compare
 * against that scope, ignoring case and trailing backslashes. CheckRemovalPath judges a single
 * entry, IsClimbStop ends the removal of emptied parent folders, and FoldersAboveInstallation uses
 * both to pick the parents left for later. Registry keys are judged without the scope, by a fixed
 * list of shared keys.
 */
#include "uninstall/removal_scope.h"

#include "corelib/path.h"
#include "corelib/registry.h"
#include "payload/special_folders.h"

#include <algorithm>

namespace tess {
namespace {

// The longest path the wide file functions accept.
constexpr size_t kLongestPath = 32767;

// Strictly inside: a folder is not inside itself, and an empty folder contains nothing.
bool IsInside(std::wstring_view path, std::wstring_view folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  std::wstring_view base = folder;
  while (base.size() > 3 && base.back() == L'\\') base.remove_suffix(1);
  const size_t n = base.size();
  if (!qx::EqualsIgnoringCase(path.substr(0, n), base)) return false;
  return base.back() == L'\\' || path[n] == L'\\';
}

bool IsSame(std::wstring_view a, std::wstring_view b) {
  while (a.size() > 3 && a.back() == L'\\') a.remove_suffix(1);
  while (b.size() > 3 && b.back() == L'\\') b.remove_suffix(1);
  // Empty text equals nothing, so an unset installation folder matches no path.
  return !a.empty() && qx::EqualsIgnoringCase(a, b);
}

// Components between backslashes after the root: none may be empty, "." or
// "..", hold a wildcard or a colon (an alternate stream), or end in a dot or
// space, which the file system would drop and so name another file.
bool CleanComponents(std::wstring_view rest) {
  while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
  // Nothing left after the root means the path is the root itself.
  if (rest.empty()) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view part = rest.substr(start, end - start);
    // Two backslashes in a row give an empty part. Refusing it here also keeps back() below valid.
    if (part.empty() || part == L"." || part == L"..") return false;
    if (part.find_first_of(L"*?:<>\"|") != std::wstring_view::npos) return false;
    if (part.back() == L'.' || part.back() == L' ') return false;
    // The last part ends at rest.size(), which sets start one past it and ends the loop.
    start = end + 1;
  }
  return true;
}

void AddFolder(std::vector<std::wstring>& list, std::wstring folder) {
  folder = WithoutTrailingBackslash(std::move(folder));
  // Skips a folder that came back empty and a drive root, which has three characters at most.
  if (folder.size() > 3) list.push_back(std::move(folder));
}

}  // namespace

RemovalScope SystemRemovalScope(const std::wstring& install_dir) {
  RemovalScope scope;
  scope.install_dir = WithoutTrailingBackslash(install_dir);
  // The Windows folder is a tree here, which covers its whole content; the folders below are
  // protected only as themselves, so a file directly on the desktop can still be removed.
  AddFolder(scope.protected_trees, WindowsFolder());
  for (std::wstring folder :
       {UserDesktopFolder(), AllUsersDesktopFolder(), UserStartMenuFolder(), AllUsersStartMenuFolder(),
        UserProgramsFolder(), AllUsersProgramsFolder(), UserStartupFolder(), AllUsersStartupFolder(),
        UserProfileFolder(), UserAppDataFolder(), UserLocalAppDataFolder(), AllUsersAppDataFolder(),
        UserDocumentsFolder(), AllUsersDocumentsFolder(), ProgramFilesFolder(FolderKind::k32Bit),
        ProgramFilesFolder(FolderKind::k64Bit), CommonFilesFolder(FolderKind::k32Bit),
        CommonFilesFolder(FolderKind::k64Bit), WindowsFolder(), SystemFolder(), FontsFolder()})
    AddFolder(scope.protected_folders, std::move(folder));
  // The folder holding the profiles: the profile's parent.
  std::wstring profiles = UserProfileFolder();
  // ParentFolder shortens the text in place, so profiles names the parent when it is added.
  if (qx::ParentFolder(profiles)) AddFolder(scope.protected_folders, profiles);
  return scope;
}

// The form of the path is settled before its place, because the comparisons below work on plain
// text and need a rooted path without empty or dot components.
ScopeVerdict CheckRemovalPath(std::wstring_view path, const RemovalScope& scope) {
  if (path.size() > kLongestPath) return ScopeVerdict::kTooLong;
  size_t root = 0;
  if (path.size() > 3 && path[1] == L':' && path[2] == L'\\' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
    root = 3;
  } else if (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\") && !path.starts_with(L"\\\\.\\")) {
    // \\server\share\ is the root of a network path.
    const size_t server_end = path.find(L'\\', 2);
    // For \\srv\share\dir, server_end is 5, share_end 11 and root 12, which leaves "dir" to check.
    // \\srv\share without a further backslash has no share_end and is refused.
    const size_t share_end = server_end == std::wstring_view::npos ? server_end : path.find(L'\\', server_end + 1);
    if (server_end == 2 || share_end == std::wstring_view::npos || share_end == server_end + 1)
      return ScopeVerdict::kNotFullPath;
    root = share_end + 1;
  } else {
    return ScopeVerdict::kNotFullPath;
  }
  if (!CleanComponents(path.substr(root))) return ScopeVerdict::kDotComponent;
  // Tested before the protected places, so that a product installed below the Windows folder can
  // still remove its own files.
  if (IsInside(path, scope.install_dir)) return ScopeVerdict::kInside;
  for (const std::wstring& tree : scope.protected_trees) {
    if (IsSame(path, tree) || IsInside(path, tree)) return ScopeVerdict::kSystemLocation;
  }
  for (const std::wstring& folder : scope.protected_folders) {
    if (IsSame(path, folder)) return ScopeVerdict::kSystemLocation;
  }
  // Paths outside the installation folder get kInside too when they meet no protected place; the
  // verdict means "may be removed", not "lies in install_dir".
  return ScopeVerdict::kInside;
}

bool IsClimbStop(std::wstring_view folder, const RemovalScope& scope) {
  while (folder.size() > 3 && folder.back() == L'\\') folder.remove_suffix(1);
  // Covers roots and also an empty folder, whose length is 0, so a climb ends there as well.
  if (qx::PathRootLength(folder) >= folder.size()) return true;
  if (IsSame(folder, scope.install_dir)) return true;
  for (const std::wstring& stop : scope.protected_folders) {
    if (IsSame(folder, stop)) return true;
  }
  for (const std::wstring& tree : scope.protected_trees) {
    // Only the top of a tree is a stop; folders further down in it are not matched here.
    if (IsSame(folder, tree)) return true;
  }
  return false;
}

std::vector<std::wstring> FoldersAboveInstallation(const std::vector<std::wstring>& folders,
                                                   const RemovalScope& scope) {
  std::vector<std::wstring> above;
  for (const std::wstring& listed : folders) {
    const std::wstring folder = WithoutTrailingBackslash(listed);
    // The arguments are turned round on purpose: the question is whether the installation lies
    // below the listed folder. With C:\Maker\App installed, C:\Maker passes and C:\Maker\App
    // itself does not.
    if (!IsInside(scope.install_dir, folder) || CheckRemovalPath(folder, scope) != ScopeVerdict::kInside ||
        IsClimbStop(folder, scope))
      continue;
    bool known = false;
    for (const std::wstring& kept : above) known = known || IsSame(kept, folder);
    if (!known) above.push_back(folder);
  }
  // Every folder kept is an ancestor of the same installation folder, so a longer path is a deeper
  // one: C:\A\B comes before C:\A, which can be empty only once C:\A\B is gone.
  std::stable_sort(above.begin(), above.end(),
                   [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  return above;
}

bool RegistryKeyInScope(std::wstring_view path) {
  if (path.starts_with(L'\\')) path.remove_prefix(1);
  size_t rest_offset = 0;
  // HKAU is accepted by its own test, ahead of the lookup of the other roots.
  if (path.size() >= 5 && qx::EqualsIgnoringCase(path.substr(0, 5), L"HKAU\\")) {
    rest_offset = 5;
  } else if (!qx::RegistryKey::FindRoot(path, &rest_offset)) {
    return false;
  }
  std::wstring_view rest = path.substr(rest_offset);
  while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
  while (!rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
  if (rest.find(L'\\') == std::wstring_view::npos) return false;  // a root or a first-level key
  // A doubled backslash would keep the text from matching the shared keys below.
  if (rest.find(L"\\\\") != std::wstring_view::npos) return false;
  // Keys every program shares; a product's own keys lie below them.
  static constexpr std::wstring_view kShared[] = {
      L"Software\\Microsoft", L"Software\\Classes", L"Software\\Wow6432Node", L"Software\\Policies",
      L"Software\\Microsoft\\Windows", L"Software\\Microsoft\\Windows\\CurrentVersion",
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", L"Software\\Microsoft\\Windows NT",
      L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"Software\\Wow6432Node\\Microsoft",
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"};
  // Whole keys are compared, so Software\Microsoft is refused while Software\Microsoft\Product
  // passes.
  for (std::wstring_view shared : kShared) {
    if (qx::EqualsIgnoringCase(rest, shared)) return false;
  }
  static constexpr std::wstring_view kSystem = L"SYSTEM\\";
  // Here the prefix counts: everything below SYSTEM is refused, under whichever root it stands.
  if (rest.size() >= kSystem.size() && qx::EqualsIgnoringCase(rest.substr(0, kSystem.size()), kSystem)) return false;
  return true;
}

std::wstring ScopeVerdictText(ScopeVerdict verdict) {
  switch (verdict) {
    case ScopeVerdict::kInside: return {};
    case ScopeVerdict::kNotFullPath: return L"not a full path";
    case ScopeVerdict::kDotComponent: return L"not a plain path";
    case ScopeVerdict::kTooLong: return L"too long";
    case ScopeVerdict::kSystemLocation: return L"a system location";
  }
  return {};
}

}  // namespace tess
