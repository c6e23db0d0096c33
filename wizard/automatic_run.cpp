/*
 * Takes an unattended installation from its first checks to the point where copying can begin.
 * Every check that can refuse comes before the progress window and the running log are opened, so
 * a refused run ends with an exit code and neither of them. The chosen folder and the space
 * estimate stay available to later code through Folders() and RequiredSpaceEstimate().
 */
#include "wizard/automatic_run.h"

#include "corelib/code_page.h"
#include "corelib/drives.h"
#include "corelib/folders.h"
#include "corelib/number_text.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/install_log.h"
#include "format/product_flags.h"
#include "notify/product_notifications.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/config_hooks.h"
#include "run/exit_procedures.h"
#include "run/install_folders.h"
#include "run/message_boxes.h"
#include "run/progress.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "wizard/folder_settling.h"
#include "wizard/install_directory.h"
#include "wizard/pages.h"
#include "wizard/previous_installation.h"
#include "wizard/required_space.h"
#include "wizard/running_programs.h"
#include "wizard/run_checks.h"

#include <string>

namespace tess {
namespace {

// Automatic runs have no page to ask on: an installation that cannot fit
// stops before the first file, rather than leaving half of it behind.
bool CheckFreeSpace(const std::wstring& install_dir, uint64_t required) {
  const int64_t free = qx::DriveFreeSpace(install_dir);
  // A negative figure is treated as unknown, not as a full drive, and lets the installation go on.
  // An exact fit is enough.
  if (free < 0 || uint64_t(free) >= required) return true;
  ReportRefusal(L"There is not enough free space for the installation in \"" + install_dir + L"\".\r\nRequired: " +
                qx::AnsiToWide(qx::ByteSizeText(int64_t(required))) + L", available: " +
                qx::AnsiToWide(qx::ByteSizeText(free)) + L".");
  return false;
}

}  // namespace

uint64_t& RequiredSpaceEstimate() {
  static uint64_t estimate = 0;
  return estimate;
}

std::optional<ExitCode> RunAutomaticFlow() {
  if (!RunStartChecks()) return kExitRefused;
  if (UninstallSupport()) LookUpPreviousInstallation();
  CloseRunningPrograms();

  InstallFolders& f = Folders();
  const std::optional<std::wstring> dir = ChooseAutomaticInstallDirectory();
  if (!dir) return kExitRefused;
  f.install_dir = *dir;
  f.removable_media = qx::IsRemovableMediaCode(qx::DriveCode(f.install_dir));
  RequiredSpaceEstimate() = RequiredSpace(f.install_dir);
  // The space is checked first, so a run refused for lack of it does not leave a new folder
  // behind.
  if (!CheckFreeSpace(f.install_dir, RequiredSpaceEstimate()) || !CreateInstallFolder(f.install_dir))
    return kExitRefused;
  RequestBeginUrl();
  CreateProgressWindow();
  OpenRunningLog();
  SettleFolders();
  ShowStatusString(tformat::kStrStatusPreparingCopy);
  SetProgress(2);
  return std::nullopt;
}

}  // namespace tess
