/*
 * Registers files for replacement at the next restart and takes entries for given files out of the
 * system's pending list. PrunePendingOperations reads the registry value into strings, has
 * PrunePendingList edit them as source, destination pairs, and writes back what is left. Paths are
 * compared in folded form, so the set must hold them as PathKey makes them.
 */
#include "run/restart_operations.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/file_system_support.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "corelib/wininit_rename.h"
#include "run/running_log.h"

namespace tess {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";
constexpr REGSAM kSessionManagerAccess = 0x2000F;

bool ReadMultiString(HKEY key, const wchar_t* name, std::vector<std::wstring>& out) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_MULTI_SZ) return false;
  // The two spare zero units cover an odd byte count and a value stored without its closing NULs.
  // If the value has outgrown the buffer by the second query, that query fails and nothing is
  // read.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return false;
  // Pairs may hold empty strings (a deletion), so the list is cut at every
  // NUL up to the value's size; the last empty string closes the list.
  const size_t units = size / sizeof(wchar_t);
  // For example, the units a 0 0 b 0 c 0 0 give "a", "", "b", "c", "". The last one is dropped
  // below, which leaves the deletion of a and the move of b to c.
  size_t i = 0;
  while (i < units) {
    size_t j = i;
    while (j < units && data[j] != L'\0') ++j;
    out.emplace_back(data.data() + i, j - i);
    i = j + 1;
  }
  if (!out.empty() && out.back().empty()) out.pop_back();
  return true;
}

// Each string gets its own NUL, empty ones too, so deletions keep their place in the pairs; one
// more NUL closes the list.
void WriteMultiString(HKEY key, const wchar_t* name, const std::vector<std::wstring>& list) {
  std::wstring data;
  for (const std::wstring& s : list) {
    data += s;
    data += L'\0';
  }
  data += L'\0';
  RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                 DWORD(data.size() * sizeof(wchar_t)));
}

bool AddWininitReplacement(const std::wstring& source, const std::wstring& destination) {
  // A wininit.ini line reads destination=source, hence the destination goes first.
  return qx::AddWininitRename(qx::ToNarrowPath(qx::ShortPath(destination)),
                              qx::ToNarrowPath(qx::ShortPath(source)));
}

}  // namespace

std::wstring StripPendingPrefix(std::wstring_view path) {
  size_t i = 0;
  while (i < path.size() && (path[i] == L'\\' || path[i] == L'?' || path[i] == L'!')) ++i;
  return qx::FoldPathCase(path.substr(i));
}

std::wstring PathKey(std::wstring_view path) { return qx::FoldPathCase(path); }

bool ReplaceAtRestart(std::wstring_view source, std::wstring_view destination) {
  const std::wstring from(source);
  const std::wstring to(destination);
  DWORD error = ERROR_CALL_NOT_IMPLEMENTED;
  if (qx::OsVersion().platform == 2) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) {
      SetLastError(ERROR_BUSY);  // 170, as callers of this step have always seen it
      return true;
    }
    // Kept because the file check below may change the last error; the caller is to see why the
    // delayed move failed.
    error = GetLastError();
  }
  if (!qx::FileExists(qx::JoinPath(qx::fs_detail::WindowsFolderPath(), L"wininit.exe"))) {
    SetLastError(error);
    return false;
  }
  return AddWininitReplacement(from, to);
}

bool PrunePendingList(std::vector<std::wstring>& pending, const PathSet& paths, bool quiet,
                      std::vector<std::wstring>& sources_to_delete, std::wstring& log) {
  if (pending.empty()) return false;
  if (!quiet) log += L"\r\n";
  // An odd count means the last destination is missing. An empty one makes that entry a deletion
  // and keeps i + 1 inside the list.
  if (pending.size() % 2) pending.emplace_back();
  bool removed = false;
  for (size_t i = 0; i < pending.size();) {
    const std::wstring& source = pending[i];
    const std::wstring& destination = pending[i + 1];
    bool drop = false;
    if (!destination.empty()) {
      // A move is matched by its destination, the file it would overwrite at the restart; its
      // source is not compared.
      const std::wstring target = StripPendingPrefix(destination);
      if (paths.count(target)) {
        if (!quiet) log += L"File \"" + target + L"\" was removed from the list of pending moves.\r\n";
        sources_to_delete.push_back(StripPendingPrefix(source));
        drop = true;
      }
    } else {
      const std::wstring target = StripPendingPrefix(source);
      // An entry whose source is empty after stripping names no file; it is dropped without a log
      // line.
      if (target.empty() || paths.count(target)) {
        if (!quiet && !target.empty())
          log += L"File \"" + target + L"\" was removed from the list of pending deletions.\r\n";
        drop = true;
      }
    }
    if (drop) {
      // The erase ends the use of the source and destination references. The index stays, since
      // the next pair has moved into this place.
      pending.erase(pending.begin() + std::ptrdiff_t(i), pending.begin() + std::ptrdiff_t(i) + 2);
      removed = true;
    } else {
      i += 2;
    }
  }
  return removed;
}

void PrunePendingOperations(const PathSet& paths, bool quiet) {
  qx::UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, kSessionManagerAccess, key.put()) != ERROR_SUCCESS)
    return;
  std::vector<std::wstring> pending;
  if (!ReadMultiString(key.get(), kPendingValue, pending) || pending.empty()) return;
  std::vector<std::wstring> sources;
  std::wstring log;
  const bool removed = PrunePendingList(pending, paths, quiet, sources, log);
  if (!log.empty()) LogWide(log);
  for (const std::wstring& source : sources) qx::DeleteFile(source, 0);
  // Written only after a removal, so an unaffected list stays exactly as it was. When all pairs
  // are gone the value remains, holding an empty list.
  if (removed) WriteMultiString(key.get(), kPendingValue, pending);
}

}  // namespace tess
