/*
 * Derives the uninstall and shared folders from the chosen installation folder, stores them in
 * Folders() and creates them. The installation folder and the removable-media mark must be set
 * beforehand, since both decide where the shared folder goes. A folder that cannot be created is
 * logged and the run goes on.
 */
#include "wizard/folder_settling.h"

#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/install_log.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "run/install_folders.h"
#include "run/progress.h"
#include "run/run_state.h"

#include <string>

namespace tess {
namespace {

void CreateLoggedFolder(const std::wstring& folder, const wchar_t* what) {
  if (qx::CreateFolderChain(folder)) return;
  LogWide(std::wstring(L"Failed to create ") + what + L" \"" + folder + L"\": " + qx::SystemErrorText(GetLastError()));
}

std::wstring SharedFolderBase() {
  switch (Config().SharedFolderBase) {
    case 1: return AllUsersAppDataFolder();
    case 2: return CommonFilesFolder(FolderKind::k32Bit);
    case 3: return CommonFilesFolder(FolderKind::k64Bit);
    // Without a base of 1 to 3 the product's bitness decides.
    default: return CommonFilesFolder(Config().Bitness == 1 ? FolderKind::k64Bit : FolderKind::kNative);
  }
}

std::wstring ChooseSharedFolder(const InstallFolders& f) {
  // An empty result makes SettleFolders skip the creation.
  if (!UninstallSupport()) return {};
  const std::wstring subfolder = Wide(Config().SharedSubfolder);
  // Keeps the shared files on the removable medium, next to the product.
  if (f.removable_media && !subfolder.empty()) return qx::JoinPath(f.install_dir, subfolder);
  std::wstring path = Wide(Config().SharedPath);
  // The publisher, or else the display name, stands in for a missing path: "Acme" becomes a
  // subfolder of the base, while an absolute path is used unchanged.
  if (path.empty()) path = Wide(Config().Publisher.empty() ? Config().DisplayName : Config().Publisher);
  if (qx::IsAbsolutePath(path)) return path;
  return qx::JoinPath(SharedFolderBase(), path);
}

}  // namespace

void SettleFolders() {
  InstallFolders& f = Folders();
  ShowStatusString(tformat::kStrStatusPreparing);
  SetProgress(1);
  f.uninstall_dir = qx::JoinPath(f.install_dir, Wide(Config().UninstallSubdir));
  if (!Config().UninstallSubdir.empty()) CreateLoggedFolder(f.uninstall_dir, L"uninstall data folder");
  f.shared_dir = ChooseSharedFolder(f);
  if (!f.shared_dir.empty()) CreateLoggedFolder(f.shared_dir, L"shared folder");
  if ((Config().ProductFlagsHigh & tformat::kHighNoRegistrationOnRemovable) && f.removable_media)
    CurrentRun().registration_switched_off = true;
}

}  // namespace tess
