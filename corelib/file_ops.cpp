/*
 * Tests, deletes and creates single files, with fallbacks where the system refuses. Deletion runs
 * its checks in a fixed order: the empty-file condition, the attributes, then one of restart,
 * recycle bin or immediate removal. Temporary files are created by the system and renamed if
 * another extension is wanted; when that creation fails, a free name is searched for instead.
 * Failing paths take care to leave a meaningful last error, since the fallback calls would
 * overwrite it.
 */
#include "corelib/file_ops.h"

#include "corelib/code_page.h"
#include "corelib/file_system_support.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/wininit_rename.h"

#include <shellapi.h>
#include <random>
#include <vector>

namespace qx {
namespace {

constexpr int kFallbackNameTries = 400;
// Both switch points count attempts and must stay in ascending order below kFallbackNameTries to
// take effect.
constexpr int kFallbackSwitchToTempFolder = 200;
constexpr int kFallbackSwitchToCTemp = 300;
constexpr int kRenameTries = 100;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsEmptyOrUnreadable(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A missing file passes as empty, so the deletion itself goes ahead and reports the real error.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return true;
  return data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
}

// The delayed move to nothing; on systems without it, a "NUL=" line in
// wininit.ini, which is there only when wininit.exe is.
bool DeleteAtRestart(const std::wstring& path) {
  if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return true;
  // Saved because the wininit.ini attempt makes further system calls; the caller gets the reason
  // the delayed move failed.
  const DWORD error = GetLastError();
  if (FileExists(JoinPath(fs_detail::WindowsFolderPath(), L"wininit.exe")) &&
      AddWininitRename("NUL", ToAnsi(ShortPath(path)))) {
    return true;
  }
  SetLastError(error);
  return false;
}

bool MoveToRecycleBin(const std::wstring& path) {
  std::wstring from = path;
  from.push_back(L'\0');  // the list ends with two NULs
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  if (result != 0) {
    // The shell function returns its result directly and some of its codes are its own, so this
    // last error is not always an ordinary system error.
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  // A cancelled operation can still return 0, so the flag has to be checked as well.
  if (operation.fAnyOperationsAborted) {
    SetLastError(ERROR_CANCELLED);
    return false;
  }
  return true;
}

std::wstring WithExtension(std::wstring_view path, std::wstring_view extension) {
  std::wstring out(path);
  const size_t dot = out.rfind(L'.');
  const size_t slash = out.rfind(L'\\');
  // The dot must come after the last backslash: in "C:\a.b\file" it belongs to the folder, so the
  // extension is appended and nothing is cut.
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) out.resize(dot);
  return out + L"." + std::wstring(extension);
}

// The system could not make a temporary file: pick a free name ourselves (not created).
std::wstring FallbackTempName(std::wstring folder, std::wstring_view extension, uint32_t options) {
  std::minstd_rand random(GetTickCount() ^ GetCurrentProcessId());
  const std::wstring suffix = extension.empty() ? std::wstring(L"tmp") : std::wstring(extension);
  for (int attempt = 0; attempt < kFallbackNameTries; ++attempt) {
    // Attempts 0 to 199 use the given folder, 200 to 299 the temporary folder, and 300 to 399
    // "c:\temp" if it can be created.
    if ((options & kTempStayInFolder) == 0) {
      if (attempt == kFallbackSwitchToTempFolder) folder = TempFolder();
      if (attempt == kFallbackSwitchToCTemp && CreateFolderChain(L"c:\\temp")) folder = L"c:\\temp";
    }
    // Three letters, four hexadecimal digits and the closing NUL fill the buffer exactly.
    wchar_t stem[8];
    swprintf(stem, 8, L"QXT%04X", static_cast<unsigned>(random() & 0xFFFF));
    const std::wstring candidate = JoinPath(folder, std::wstring(stem) + L"." + suffix);
    if (!FileExists(candidate)) return candidate;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return {};
}

std::wstring SystemTempFile(const std::wstring& folder) {
  // The system takes folders of up to MAX_PATH - 14 units and writes the name
  // into a MAX_PATH buffer; some implementations copy a longer folder into it
  // unchecked, so a longer one never reaches the call.
  if (folder.size() > MAX_PATH - 14) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  wchar_t name[MAX_PATH];
  // The 0 asks the system to pick a unique number and to create the file, which reserves the name.
  if (!GetTempFileNameW(folder.c_str(), L"QXT", 0, name)) return {};
  return name;
}

// Renames the created "QXTxxxx.tmp" to the asked extension. A name already
// taken gets a fresh temporary file; the ones passed over are removed again.
std::wstring RenameToExtension(const std::wstring& folder, std::wstring created, std::wstring_view extension) {
  // `created` must not be empty on entry: the failure branch takes the front of this list, which
  // then holds at least one file. Rejected files stay on disk until the end so that the system
  // cannot hand out the same name again.
  std::vector<std::wstring> passed_over;
  std::wstring result;
  for (int attempt = 0; attempt < kRenameTries && !created.empty(); ++attempt) {
    const std::wstring target = WithExtension(created, extension);
    if (MoveFileW(created.c_str(), target.c_str())) {
      result = target;
      break;
    }
    passed_over.push_back(created);
    created = SystemTempFile(folder);
  }
  if (result.empty()) {
    if (!created.empty()) passed_over.push_back(created);
    result = passed_over.front();  // the first one, empty, with extension tmp
    passed_over.erase(passed_over.begin());
  }
  for (const std::wstring& file : passed_over) DeleteFileW(file.c_str());
  return result;
}

}  // namespace

bool FileExists(std::wstring_view path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(std::wstring(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DeleteFile(std::wstring_view path, uint32_t options) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const std::wstring file(path);
  if ((options & kDeleteOnlyIfEmpty) && !IsEmptyOrUnreadable(file)) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  // A read-only file could not be deleted otherwise. The attributes are not put back if the
  // deletion then fails.
  if ((options & kDeleteKeepAttributes) == 0) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Restart takes precedence over the recycle bin. Both return here, so the missing-file and
  // locked-file options affect immediate deletion alone.
  if (options & kDeleteAtRestart) return DeleteAtRestart(file);
  if (options & kDeleteToRecycleBin) return MoveToRecycleBin(file);
  if (::DeleteFileW(file.c_str())) return true;
  const DWORD error = GetLastError();
  if ((options & kDeleteMissingIsSuccess) && IsMissing(error)) return true;
  // A missing file is left out because there would be nothing to delete at the restart.
  if ((options & kDeleteAtRestartIfLocked) && !IsMissing(error)) return DeleteAtRestart(file);
  SetLastError(error);
  return false;
}

std::wstring MakeTempFile(std::wstring_view folder, std::wstring_view extension, uint32_t options) {
  std::wstring in = folder.empty() ? TempFolder() : std::wstring(folder);
  if (!folder.empty() && !CreateFolderChain(in)) return {};
  // Makes ".log" and "log" equivalent, as the dot is added again when the name is built.
  if (!extension.empty() && extension.front() == L'.') extension.remove_prefix(1);

  std::wstring created = SystemTempFile(in);
  // This route returns a name without creating the file, unlike the two below.
  if (created.empty()) return FallbackTempName(in, extension, options);
  if (extension.empty() || EqualsIgnoringCase(extension, L"tmp")) return created;
  return RenameToExtension(in, created, extension);
}

}  // namespace qx
