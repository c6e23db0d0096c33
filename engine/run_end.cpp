#include "engine/run_end.h"
#include "run/run_state.h"

#include <string>

#include "run/run_settings.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/privileges.h"
#include "corelib/process.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "engine/install_log.h"
#include "notify/product_notifications.h"
#include "run/progress.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/message_boxes.h"
#include "run/install_folders.h"
#include "run/previous_installation.h"

namespace tess {
namespace {

constexpr DWORD kRestartReason = 0x80040002;  // planned, application, installation

void RemoveIfEmpty(const std::wstring& folder) {
  if (!folder.empty()) qx::RemoveFolder(folder, qx::ShellFiles::kDelete);
}

void AppendToInstallLog(const std::wstring& text) {
  std::string content;
  qx::ReadWholeFile(InstallLogPath(), content);
  qx::WriteWholeFile(InstallLogPath(), content + LogUtf8(text));
}

void StartRunAfterCommand() {
  const std::wstring& command = Settings().run_after;
  if (!ErrorLog().empty() || command.empty()) return;
  if (qx::RunProcess(command, qx::kRunProgramFolder) != qx::kRunFailed) return;
  AppendToInstallLog(L"Failed to launch command: " + command + L"\r\n" + qx::SystemErrorText(GetLastError()) + L"\r\n");
}

}  // namespace

bool RestartWanted() {
  if (!CurrentRun().restart_needed) return false;
  const bool ask = !Settings().automatic_mode || (Config().ProductFlagsHigh & tformat::kHighAskRestartInAutomaticMode);
  if (!ask) return true;
  return AskQuestion(GetString(tformat::kStrRestartQuestion), GetString(tformat::kStrQuestionCaption));
}

void FinishInstallationRun() {
  RequestInstallationEndUrl();
  WaitStatusDelay();
  if (!Settings().run_after.empty()) LogFormatWide(L"Launch on exit: %s\r\n", Settings().run_after.c_str());
  WriteInstallLog(ErrorLog(), Previous().folder_exists, !Settings().automatic_mode);
  const bool restart = RestartWanted();
  const InstallFolders& f = Folders();
  RemoveIfEmpty(f.shared_dir);
  RemoveIfEmpty(f.uninstall_dir);
  RemoveIfEmpty(f.install_dir);
  if (restart) {
    qx::EnablePrivilege(SE_SHUTDOWN_NAME);
    ExitWindowsEx(EWX_REBOOT, kRestartReason);
    return;
  }
  // The run-after command starts in the installation folder; a folder longer
  // than a current folder can be keeps the setup's own.
  if (f.install_dir.size() < MAX_PATH - 2) SetCurrentDirectoryW(f.install_dir.c_str());
  StartRunAfterCommand();
}

}  // namespace tess
