#include "wizard/automatic_run.h"

#include <string>

#include "app/exit_procedures.h"
#include "app/run_settings.h"
#include "corelib/code_page.h"
#include "corelib/drives.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/install_flags.h"
#include "engine/install_log.h"
#include "engine/progress.h"
#include "payload/config_hooks.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "wizard/error_box.h"
#include "wizard/install_directory.h"
#include "wizard/install_folders.h"
#include "wizard/previous_installation.h"
#include "wizard/required_space.h"

namespace tess {
namespace {

constexpr int kStringPreparing = 113;
constexpr int kStringStarting = 8;
constexpr int kStringWrongBitness = 81;
constexpr int kStringExcludedSystem = 61;
constexpr int kStringAlreadyRunning = 91;
constexpr unsigned kOsNameForm3 = 3;

void CheckBitness() {
  const uint8_t bitness = Config().Bitness;
  const bool is_64bit = qx::OsVersion().is_64bit;
  if ((bitness == 1 && !is_64bit) || (bitness == 2 && is_64bit)) {
    if (!Settings().automatic_mode) ShowErrorBox(FormatNumber(GetString(kStringWrongBitness), bitness == 1 ? 64 : 32));
    ExitProcedure(1);
  }
  if (bitness == 1 && RedirectionFailed()) FatalMessage(L"Wow64DisableWow64FsRedirection() failed");
}

void CheckExcludedSystems() {
  if (!(qx::OsMask() & Config().ExcludedSystems)) return;
  std::wstring name;
  qx::CodePageToWide(qx::OsName(kOsNameForm3), qx::kCodePageWestern, name);
  ShowErrorBox(FormatText(GetString(kStringExcludedSystem), name));
  ExitProcedure(1);
}

void ClaimSingleInstance() {
  if (!(Config().ProductFlagsLow & kLowSingleInstance)) return;
  // Owned until the process ends: the handle is deliberately never closed.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Tessarine JQV");
  if (mutex && WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) return;
  ShowErrorBox(GetString(kStringAlreadyRunning));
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
  if (!(Config().ProductFlagsLow & kLowPreviousInstallation)) return {};
  const std::wstring subfolder = Wide(Config().SharedSubfolder);
  if (f.removable_media && !subfolder.empty()) return qx::JoinPath(f.install_dir, subfolder);
  std::wstring path = Wide(Config().SharedPath);
  if (path.empty()) path = Wide(Config().Publisher.empty() ? Config().DisplayName : Config().Publisher);
  if (qx::IsAbsolutePath(path)) return path;
  return qx::JoinPath(SharedFolderBase(), path);
}

void SettleFolders() {
  InstallFolders& f = Folders();
  ShowStatusString(kStringPreparing);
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
  if (Config().ProductFlagsLow & kLowPreviousInstallation) LookUpPreviousInstallation();

  InstallFolders& f = Folders();
  f.install_dir = ChooseAutomaticInstallDirectory();
  f.removable_media = qx::IsRemovableMediaCode(qx::DriveCode(f.install_dir));
  // The start-menu choice and the progress window join here.
  OpenRunningLog();
  // The restore point joins here.
  SettleFolders();
  RequiredSpaceEstimate() = RequiredSpace(f.install_dir);
  if ((Config().ProductFlagsHigh & kHighNoRegistrationOnRemovable) && f.removable_media)
    Config().ProductFlagsLow &= ~kLowPreviousInstallation;
  // The pre-installation, upgrade and reinstall batches join here.
  ShowStatusString(kStringStarting);
  SetProgress(2);
}

}  // namespace tess
