/*
 * Opens the installation folder, and on request the shared folder, to ordinary users.
 * GrantConfiguredFolderRights picks the folders from the product flags, and GrantFolderRights
 * screens each one through RefusedRightsTarget before it creates the folder or changes anything.
 * The outcome goes to the log and the return value, which the configured step ignores, so a
 * failure there does not end the run.
 */
#include "engine/folder_rights.h"

#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/take_ownership.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/running_log.h"

#include <userenv.h>

#include <string>

namespace tess {
namespace {

std::wstring ProfilesFolder() {
  wchar_t buffer[MAX_PATH];
  DWORD size = MAX_PATH;
  return GetProfilesDirectoryW(buffer, &size) ? std::wstring(buffer) : std::wstring();
}

std::wstring UserProfileFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  // The call returns 0 for an unset variable and the needed size when the buffer is too small, so
  // only a length below MAX_PATH means the buffer holds the value.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace

bool RefusedRightsTarget(std::wstring_view path) {
  std::wstring full(path);
  qx::CanonicalPath(full);
  while (full.size() > qx::PathRootLength(full) && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // Once trailing separators are gone, a path no longer than its root is the root itself.
  if (full.size() <= qx::PathRootLength(full)) return true;
  if (qx::IsProtectedFolder(full)) return true;
  const std::wstring profile = UserProfileFolder();
  // The current user's profile is compared on its own because it may lie outside the common
  // profiles folder.
  if (!profile.empty() && qx::SamePath(full, profile)) return true;
  std::wstring parent = full;
  const std::wstring profiles = ProfilesFolder();
  // Only direct children of the profiles folder match here: with C:\Users, C:\Users\name is
  // refused, but C:\Users\name\App passes this test.
  return !profiles.empty() && qx::ParentFolder(parent) && qx::SamePath(parent, profiles);
}

DWORD GrantFolderRights(std::wstring_view path) {
  const std::wstring folder(path);
  LogWide(L"Granting rights to directory \"" + folder + L"\"...");
  if (RefusedRightsTarget(folder)) {
    LogText("SKIPPED: rights are never opened up on a drive root or a system, program or profile folder.\r\n\r\n");
    return ERROR_ACCESS_DENIED;
  }
  if (!qx::FolderExists(folder)) qx::CreateFolderChain(folder);
  // This code stands when the folder could not be created or the path names a file.
  DWORD result = ERROR_PATH_NOT_FOUND;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(folder.c_str(),
                       attributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    result = TakeOwnershipForUsersModify(folder);
  }
  if (result == ERROR_SUCCESS) {
    LogText("OK\r\n");
  } else {
    // System messages end in a line break, which is trimmed because the log line adds its own.
    std::wstring text = qx::SystemErrorText(result);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    LogWide(L"FAILED code " + std::to_wstring(result) + L": " + text + L"\r\n\r\n");
  }
  return result;
}

void GrantConfiguredFolderRights() {
  const uint32_t high = Config().ProductFlagsHigh;
  if (!(high & tformat::kHighInstallFolderRights)) return;
  GrantFolderRights(Folders().install_dir);
  if ((high & tformat::kHighSharedFolderRights) && !Folders().shared_dir.empty()) GrantFolderRights(Folders().shared_dir);
}

}  // namespace tess
