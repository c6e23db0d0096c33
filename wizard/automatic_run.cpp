#include "wizard/automatic_run.h"
#include "payload/text_format.h"
#include "run/run_state.h"

#include <string>

#include "run/exit_procedures.h"
#include "run/run_settings.h"
#include "corelib/code_page.h"
#include "corelib/drives.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "format/product_flags.h"
#include "engine/install_log.h"
#include "run/progress.h"
#include "run/config_hooks.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "run/message_boxes.h"
#include "wizard/install_directory.h"
#include "run/install_folders.h"
#include "wizard/previous_installation.h"
#include "wizard/required_space.h"

namespace tess {
namespace {

constexpr unsigned kOsNameForm3 = 3;

void CheckBitness() {
  const uint8_t bitness = Config().Bitness;
  const bool is_64bit = qx::OsVersion().is_64bit;
  if ((bitness == 1 && !is_64bit) || (bitness == 2 && is_64bit)) {
    if (!Settings().automatic_mode) ShowErrorBox(FormatProductText(GetString(tformat::kStrWrongBitness), {bitness == 1 ? 64 : 32}));
    ExitProcedure(1);
  }
  if (bitness == 1 && RedirectionFailed()) FatalMessage(L"Wow64DisableWow64FsRedirection() failed");
}

void CheckExcludedSystems() {
  if (!(qx::OsMask() & Config().ExcludedSystems)) return;
  std::wstring name;
  qx::CodePageToWide(qx::OsName(kOsNameForm3), qx::kCodePageWestern, name);
  ShowErrorBox(FormatProductText(GetString(tformat::kStrExcludedSystem), {name}));
  ExitProcedure(1);
}

void ClaimSingleInstance() {
  if (!(Config().ProductFlagsLow & tformat::kLowSingleInstance)) return;
  // Owned until the process ends: the handle is deliberately never closed.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Tessarine JQV");
  if (mutex && WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) return;
  ShowErrorBox(GetString(tformat::kStrAlreadyRunning));
  ExitProcedure(1);
}

void CreateLoggedFolder(const std::wstring& folder, const wchar_t* what) {
  if (qx::CreateFolderChain(folder)) return;
  LogWide(std::wstring(L"Failed to create ") + what + L" \"" + folder + L"\": " + qx::SystemErrorText(GetLastError()));
}

std::wstring SharedFolderBase() {
  switch (Config().SharedFolderBase) {
    case 1: return AllUsersAppDataFolder();
    case 2: return CommonFilesFolder(FolderKind::k32Bit);
    case 3: return CommonFilesFolder(FolderKind::k64Bit);
    default: return CommonFilesFolder(Config().Bitness == 1 ? FolderKind::k64Bit : FolderKind::kNative);
  }
}

std::wstring ChooseSharedFolder(const InstallFolders& f) {
  if (!UninstallSupport()) return {};
  const std::wstring subfolder = Wide(Config().SharedSubfolder);
  if (f.removable_media && !subfolder.empty()) return qx::JoinPath(f.install_dir, subfolder);
  std::wstring path = Wide(Config().SharedPath);
  if (path.empty()) path = Wide(Config().Publisher.empty() ? Config().DisplayName : Config().Publisher);
  if (qx::IsAbsolutePath(path)) return path;
  return qx::JoinPath(SharedFolderBase(), path);
}

void SettleFolders() {
  InstallFolders& f = Folders();
  ShowStatusString(tformat::kStrStatusPreparing);
  SetProgress(1);
  f.uninstall_dir = qx::JoinPath(f.install_dir, Wide(Config().UninstallSubdir));
  // The folder-rights step (high-word bit 0x40000) joins here.
  if (!Config().UninstallSubdir.empty()) CreateLoggedFolder(f.uninstall_dir, L"uninstall data folder");
  f.shared_dir = ChooseSharedFolder(f);
  if (!f.shared_dir.empty()) CreateLoggedFolder(f.shared_dir, L"shared folder");
}

}  // namespace

uint64_t& RequiredSpaceEstimate() {
  static uint64_t estimate = 0;
  return estimate;
}

void RunAutomaticFlow() {
  // The start notification and the banner caption join here.
  CheckBitness();
  CheckExcludedSystems();
  ClaimSingleInstance();
  if (UninstallSupport()) LookUpPreviousInstallation();

  InstallFolders& f = Folders();
  f.install_dir = ChooseAutomaticInstallDirectory();
  f.removable_media = qx::IsRemovableMediaCode(qx::DriveCode(f.install_dir));
  // The start-menu choice and the progress window join here.
  OpenRunningLog();
  // The restore point joins here.
  SettleFolders();
  RequiredSpaceEstimate() = RequiredSpace(f.install_dir);
  if ((Config().ProductFlagsHigh & tformat::kHighNoRegistrationOnRemovable) && f.removable_media)
    CurrentRun().registration_switched_off = true;
  // The pre-installation, upgrade and reinstall batches join here.
  ShowStatusString(tformat::kStrStatusPreparingCopy);
  SetProgress(2);
}

}  // namespace tess
