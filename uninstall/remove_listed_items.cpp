/*
 * Carries out a removal list line by line and later clears the folders that it leaves empty. The
 * first character of a line picks the action: a registry value, a registry key in one of two
 * views, a folder or, with no mark, a file. Folders are only queued in the run, because they can
 * go only after the files in them; RemoveEmptiedFolders works on such a list. Files that resist
 * deletion return to the list and, like skipped lines, leave a line in the error log.
 */
#include "uninstall/remove_listed_items.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "payload/string_table.h"
#include "run/progress.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/uninstall_progress_window.h"

#include <algorithm>

namespace tess {
namespace {

// A skipped line is shown up to this many characters.
constexpr size_t kShownLineUnits = 260;

bool AllUsersPath(std::wstring_view path) {
  return path.size() > 6 && qx::EqualsIgnoringCase(path.substr(0, 6), L"\\HKAU\\");
}

// The last backslash parts the key from the value name: \HKLM\Software\X\Version is value Version
// in key \HKLM\Software\X. A path with no backslash, or with its only one in front, names no value
// and is ignored.
void DeleteValueLine(const std::wstring& path) {
  const size_t split = path.rfind(L'\\');
  if (split == std::wstring::npos || split == 0) return;
  const std::wstring key_path = path.substr(0, split);
  const std::wstring name = path.substr(split + 1);
  if (AllUsersPath(key_path)) {
    qx::RegistryKey::DeleteValueForAllUsers(key_path, name);
    return;
  }
  qx::RegistryKey key;
  if (key.OpenPath(std::wstring_view(key_path), qx::kRegOpenOnly, KEY_QUERY_VALUE | KEY_SET_VALUE) ==
      qx::kRegOpenFailed)
    return;
  key.DeleteValue(std::wstring_view(name));
}

void DeleteKeyLine(const std::wstring& path, REGSAM view) {
  if (!RegistryKeyInScope(path)) {
    ReportSkippedLine(L"a shared registry key", path);
    return;
  }
  if (AllUsersPath(path)) {
    qx::RegistryKey::DeleteKeyForAllUsers(path, view, false);
    return;
  }
  std::wstring_view rest = path;
  if (rest.starts_with(L'\\')) rest.remove_prefix(1);
  size_t offset = 0;
  // FindRoot takes the path without its leading backslash and reports in offset where the subkey
  // starts; an unknown root deletes nothing.
  const HKEY root = qx::RegistryKey::FindRoot(rest, &offset);
  if (root) qx::DeleteRegistryKey(root, rest.substr(offset), view, false);
}

void DeleteFileLine(const std::wstring& path, std::string_view narrow, UninstallRun& run, size_t index,
                    size_t count) {
  if (!(run.word2 & kUninstallQuietFileNames)) ShowRemovalName(path);
  // Runs from 11 to at most 91, since index stays below count: the last of 4 lines gives 11 + 81 *
  // 3 / 4 = 71. The 64-bit product cannot overflow on long lists.
  SetProgress(11 + int(81 * uint64_t(index) / (count ? count : 1)));
  // The running uninstaller goes with the self-removal batch.
  if (qx::EqualsIgnoringCase(path, qx::OwnProgramPath())) return;
  if (!qx::FileExists(path)) return;
  if (qx::DeleteFile(path, 0)) {
    run.deleted.insert(qx::FoldPathCase(path));
    return;
  }
  ErrorLog() += qx::ToAnsi(GetString(tformat::kStrUndeletableFile) + L" " + path) + "\r\n";
  AddRemovalEntry(narrow, kRemoveFile);
}

}  // namespace

void ReportSkippedLine(std::wstring_view what, std::wstring_view line) {
  std::wstring shown(line.substr(0, kShownLineUnits));
  if (line.size() > kShownLineUnits) shown += L"...";
  ErrorLog() += qx::ToAnsi(L"Skipped, " + std::wstring(what) + L": " + shown) + "\r\n";
}

void RemoveListedItems(std::string_view removal_list, const RemovalScope& scope, UninstallRun& run) {
  std::vector<std::string_view> lines;
  for (std::string_view line : SplitDataLines(removal_list)) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const char kind = line.front();
    const bool marked = kind == '~' || kind == '!' || kind == '^' || kind == '*';
    const std::string_view narrow = marked ? line.substr(1) : line;
    const std::wstring path = qx::FromNarrowPath(narrow);
    if (path.empty()) continue;
    switch (kind) {
      case '!':
        DeleteValueLine(path);
        break;
      case '^':
        DeleteKeyLine(path, 0);
        break;
      case '*':
        DeleteKeyLine(path, KEY_WOW64_64KEY);
        break;
      default: {
        const ScopeVerdict verdict = CheckRemovalPath(path, scope);
        if (verdict != ScopeVerdict::kInside) {
          ReportSkippedLine(ScopeVerdictText(verdict), path);
          break;
        }
        if (kind == '~') run.folders.push_back(path);
        else DeleteFileLine(path, narrow, run, i, lines.size());
        break;
      }
    }
  }
}

void RemoveEmptiedFolders(std::vector<std::wstring> folders, const RemovalScope& scope, int max_levels,
                          FolderNames names) {
  // A subfolder's path is longer than its parent's, so this order empties a parent of its listed
  // subfolders before its own turn.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  for (std::wstring folder : folders) {
    if (names == FolderNames::kShown) ShowRemovalName(folder);
    for (int level = 0; level < max_levels; ++level) {
      while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
      // Tested before the removal, so a stop folder itself stays. A folder that cannot be removed
      // also ends the chain, as its parents still contain it.
      if (IsClimbStop(folder, scope)) break;
      if (!qx::RemoveFolder(folder)) break;
      if (!qx::ParentFolder(folder)) break;
    }
  }
}

}  // namespace tess
