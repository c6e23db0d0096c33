/*
 * Removes registry keys in two separate ways. RemoveProductRegistryKey deletes the product's one
 * key whole, in the machine and the user profiles, and then climbs through parents that are empty.
 * RemoveRegistryRecords reads a text of records in a single pass, deleting values at once but only
 * collecting keys, so that keys are tried after the values in them are gone and are deleted only
 * when empty.
 */
#include "uninstall/remove_product_registry.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "payload/string_table.h"
#include "uninstall/csv_line.h"
#include "uninstall/removal_scope.h"
#include "uninstall/remove_listed_items.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace tess {
namespace {

constexpr int kMostParentKeys = 20;
constexpr std::wstring_view kSoftware = L"Software";
constexpr std::wstring_view kAllUsersPrefix = L"\\HKAU\\";

bool AllUsers(std::wstring_view path) {
  return path.size() >= kAllUsersPrefix.size() &&
         qx::EqualsIgnoringCase(path.substr(0, kAllUsersPrefix.size()), kAllUsersPrefix);
}

// The record's key in the registry's path syntax, with its leading backslash.
std::wstring KeyPath(std::wstring path) {
  // HKLM\Software\X gains a leading backslash; text that starts with no known root is returned
  // unchanged.
  if (path.starts_with(L'\\')) return path;
  const std::wstring with_backslash = L"\\" + path;
  if (AllUsers(with_backslash) || qx::RegistryKey::FindRoot(std::wstring_view(path))) return with_backslash;
  return path;
}

// Deletes `subkey`'s parents below Software while they are empty.
void DeleteEmptyParents(HKEY root, std::wstring subkey, REGSAM view, int budget) {
  // Software\Maker\Suite\App tries Software\Maker\Suite, then Software\Maker, and stops at
  // Software. A parent that is not deleted ends the climb, since the ones above still hold it.
  while (budget-- > 0) {
    const size_t slash = subkey.rfind(L'\\');
    if (slash == std::wstring::npos) return;
    subkey.resize(slash);
    if (subkey.size() <= kSoftware.size()) return;
    if (!qx::DeleteRegistryKey(root, subkey, view, true)) return;
  }
}

void DeleteKeyRecord(const std::wstring& path, REGSAM view) {
  if (AllUsers(path)) {
    qx::RegistryKey::DeleteKeyForAllUsers(path, view, true);
    return;
  }
  std::wstring_view rest = path;
  if (rest.starts_with(L'\\')) rest.remove_prefix(1);
  size_t offset = 0;
  const HKEY root = qx::RegistryKey::FindRoot(rest, &offset);
  if (root) qx::DeleteRegistryKey(root, rest.substr(offset), view, true);
}

void DeleteValueRecord(const std::wstring& path, const std::wstring& name, REGSAM view) {
  if (AllUsers(path)) {
    qx::RegistryKey::DeleteValueForAllUsers(path, name);
    return;
  }
  qx::RegistryKey key;
  if (key.OpenPath(std::wstring_view(path), qx::kRegOpenOnly, KEY_QUERY_VALUE | KEY_SET_VALUE | view) ==
      qx::kRegOpenFailed)
    return;
  key.DeleteValue(std::wstring_view(name));
}

}  // namespace

void RemoveProductRegistryKey(UninstallRun& run) {
  // An empty name would leave the subkey as Software with nothing of the product below it.
  if (run.product_registry.empty()) return;
  const std::wstring subkey = std::wstring(kSoftware) + L"\\" + run.product_registry;
  // One check of the machine path decides for the user profiles too.
  if (!RegistryKeyInScope(L"\\HKLM\\" + subkey)) {
    ReportSkippedLine(L"a shared registry key", L"\\HKLM\\" + subkey);
  } else {
    if (qx::DeleteRegistryKey(HKEY_LOCAL_MACHINE, subkey, run.ProductView(), false))
      DeleteEmptyParents(HKEY_LOCAL_MACHINE, subkey, run.ProductView(), kMostParentKeys);
    const std::wstring all_users = std::wstring(kAllUsersPrefix) + subkey;
    qx::RegistryKey::DeleteKeyForAllUsers(all_users, run.ProductView(), false);
    std::wstring parent = subkey;
    // Unlike the climb in HKLM, this one goes on regardless of results: a parent still filled in
    // one profile may be empty in another.
    for (int i = 0; i < kMostParentKeys; ++i) {
      const size_t slash = parent.rfind(L'\\');
      if (slash == std::wstring::npos) break;
      parent.resize(slash);
      if (parent.size() <= kSoftware.size()) break;
      qx::RegistryKey::DeleteKeyForAllUsers(std::wstring(kAllUsersPrefix) + parent, run.ProductView(), true);
    }
  }
  // Goes even when the key was skipped as shared.
  run.key.DeleteValue(std::wstring_view(L"ProductRegistry"));
}

void RemoveRegistryRecords(std::wstring_view records, REGSAM view) {
  std::vector<std::wstring> keys;
  std::wstring_view rest = records;
  while (!rest.empty()) {
    size_t end = rest.find_first_of(L"\r\n");
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view line = rest.substr(0, end);
    // Skips one line-end character; the second of a \r\n pair then yields an empty line, dropped
    // below.
    rest.remove_prefix(std::min(rest.size(), end + 1));
    if (line.find_first_not_of(L" \t") == std::wstring_view::npos) continue;
    std::vector<std::wstring> fields;
    for (const std::string& field : SplitCsvLine(qx::WideToUtf8(line))) fields.push_back(qx::Utf8ToWide(field));
    if (fields.size() == 1) {
      const std::wstring path = KeyPath(ReplaceProductPlaceholders(fields[0]));
      // Two backslashes mean at least one key below the root: \HKLM\Software passes, \HKLM does
      // not.
      if (std::count(path.begin(), path.end(), L'\\') >= 2 && RegistryKeyInScope(path)) keys.push_back(path);
    } else if (fields.size() == 5) {
      const int action = int(std::wcstol(fields[4].c_str(), nullptr, 10));
      if (action == 2 || action == 3 || action == 5) DeleteValueRecord(KeyPath(fields[0]), fields[1], view);
    }
  }
  // More backslashes mean a deeper key, so \HKLM\Software\A\B (4) goes before \HKLM\Software\A (3)
  // and can leave it empty.
  std::stable_sort(keys.begin(), keys.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
  });
  for (const std::wstring& key : keys) DeleteKeyRecord(key, view);
}

}  // namespace tess
