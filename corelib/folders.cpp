#include "corelib/folders.h"

#include "corelib/created_folders.h"
#include "corelib/system_info.h"

#include "corelib/file_ops.h"
#include "corelib/file_system_support.h"
#include "corelib/message_pump.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/win.h"

#include <shlobj.h>

#include <vector>

namespace qx {
namespace {

constexpr DWORD kNotEmptyRetryMs = 2000;
constexpr DWORD kNotEmptyPollMs = 100;

std::wstring CurrentFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  const DWORD written = GetCurrentDirectoryW(n, folder.data());
  folder.resize(written < n ? written : 0);
  return folder;
}

std::wstring ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return buffer;
}

std::wstring EnvironmentFolder(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring SystemFolder32() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT n = GetSystemWow64DirectoryW(buffer, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buffer, n) : SystemFolder();
}

std::wstring ProfilesFolder() {
  std::wstring profile = ShellFolder(CSIDL_PROFILE);
  if (!profile.empty() && ParentFolder(profile)) return profile;
  return JoinPath(fs_detail::WindowsFolderPath(), L"Profiles");
}

std::vector<std::wstring> ProtectedFolders() {
  return {
      fs_detail::WindowsFolderPath(),
      SystemFolder32(),
      // With redirection on, system32 of a 32-bit process on 64-bit Windows is
      // the 32-bit folder under another name; with it off it is the 64-bit one.
      SystemFolder(),
      ShellFolder(CSIDL_PROGRAM_FILESX86),
      ShellFolder(CSIDL_PROGRAM_FILES),
      EnvironmentFolder(L"ProgramW6432"),
      ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
      ShellFolder(CSIDL_PROGRAM_FILES_COMMON),
      EnvironmentFolder(L"CommonProgramW6432"),
      ProfilesFolder(),
  };
}

struct FolderEntry {
  std::wstring path;
  DWORD attributes;
};

// Lists the folder first, so that deleting does not disturb the search.
std::vector<FolderEntry> ListFolder(std::wstring_view folder) {
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAW data;
  UniqueFindHandle find(FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &data));
  if (!find) return entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({JoinPath(folder, name), data.dwFileAttributes});
  } while (FindNextFileW(find.get(), &data));
  return entries;
}

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Only "thumbs.db" and "desktop.ini" (either or both) are in the folder.
bool HoldsOnlyShellFiles(std::wstring_view folder) {
  const std::vector<FolderEntry> entries = ListFolder(folder);
  if (entries.empty()) return false;
  for (const FolderEntry& entry : entries) {
    std::wstring name = entry.path;
    name.erase(0, name.rfind(L'\\') + 1);
    if (IsFolder(entry.attributes) ||
        !(EqualsIgnoringCase(name, L"thumbs.db") || EqualsIgnoringCase(name, L"desktop.ini"))) {
      return false;
    }
  }
  return true;
}

bool RemoveFolderWhileNotEmpty(std::wstring_view path, uint32_t options) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (RemoveFolder(path)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return true;
    if (error != ERROR_DIR_NOT_EMPTY || GetTickCount() - start >= kNotEmptyRetryMs) return false;
    Sleep(kNotEmptyPollMs);
    if (options & kDeleteKeepResponsive) PumpPendingMessages();
  }
}

}  // namespace

bool FolderExists(std::wstring_view path) {
  if (path.empty()) return false;
  // The current folder holds at most MAX_PATH - 2 units (and some
  // implementations overrun their buffer with a longer one): a long path is
  // asked for its attributes instead.
  if (path.size() >= MAX_PATH - 2) {
    const DWORD attributes = GetFileAttributesW(std::wstring(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  const std::wstring previous = CurrentFolder();
  if (SetCurrentDirectoryW(std::wstring(path).c_str())) {
    SetCurrentDirectoryW(previous.c_str());
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

bool CreateFolderChain(std::wstring_view path) {
  if (path.empty()) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  if (FolderExists(path)) return true;
  std::wstring parent(path);
  if (ParentFolder(parent) && parent.size() > 3 && !FolderExists(parent) && !CreateFolderChain(parent)) {
    return false;
  }
  // A root that does not exist is created like any folder, so that a missing
  // drive fails here instead of being reported as created.
  const std::wstring folder(path);
  const bool created = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
  const DWORD error = created ? ERROR_SUCCESS : GetLastError();
  if (created) NoteCreatedFolder(folder);
  const bool exists = FolderExists(folder);
  SetLastError(error);
  return exists;
}

bool RemoveFolder(std::wstring_view path, ShellFiles shell_files) {
  if (path.size() <= 3) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  // Only when nothing else is left: a folder that stays keeps its shell settings.
  if (shell_files == ShellFiles::kDelete && HoldsOnlyShellFiles(path)) {
    DeleteFile(JoinPath(path, L"thumbs.db"), kDeleteMissingIsSuccess);
    DeleteFile(JoinPath(path, L"desktop.ini"), kDeleteMissingIsSuccess);
  }
  std::wstring folder(path);
  if (folder.back() == L'\\') folder.pop_back();
  if (RemoveDirectoryW(folder.c_str())) return true;
  if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

bool IsProtectedFolder(std::wstring_view path) {
  for (const std::wstring& folder : ProtectedFolders()) {
    if (!folder.empty() && SamePath(path, folder)) return true;
  }
  return false;
}

bool DeleteFolderTree(std::wstring_view path, uint32_t options) {
  if (path.size() <= 3) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  if (IsProtectedFolder(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  bool all_gone = true;
  DWORD first_error = ERROR_SUCCESS;
  auto note = [&](bool ok) {
    if (!ok && all_gone) first_error = GetLastError();
    all_gone = all_gone && ok;
  };
  for (const FolderEntry& entry : ListFolder(path)) {
    if (IsFolder(entry.attributes)) {
      // A junction or link is removed as such: what it points to lies outside the tree.
      const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // Wine shows a host's symbolic link as a reparse point but removes its
      // target when that is empty, so there the link stays.
      if (link && RunsUnderWine()) {
        SetLastError(ERROR_ACCESS_DENIED);
        note(false);
        continue;
      }
      note(link ? RemoveDirectoryW(entry.path.c_str()) != FALSE : DeleteFolderTree(entry.path, options));
    } else {
      note(DeleteFile(entry.path, options));
      if (options & kDeleteKeepResponsive) PumpPendingMessages();
    }
  }
  note(RemoveFolderWhileNotEmpty(path, options));
  SetLastError(first_error);
  return all_gone;
}

}  // namespace qx
