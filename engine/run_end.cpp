/*
 * Brings an installation run to its end: the log is written, the restart question settled, the
 * exit batch run and the empty folders removed. FinishInstallationRun then takes one of two ways,
 * either restarting the system or starting the run-after command and what was chosen on the finish
 * page. A failed launch of either program is added to the log on disk, so the log has to be
 * written before anything is started.
 */
#include "engine/run_end.h"
#include "run/run_state.h"

#include <algorithm>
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
#include "engine/installation_batches.h"
#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/unelevated_launch.h"
#include "run/progress.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/message_boxes.h"
#include "run/install_folders.h"
#include "run/config_hooks.h"
#include "run/previous_installation.h"
#include "payload/special_folders.h"

namespace tess {
namespace {

constexpr DWORD kRestartReason = 0x80040002;  // planned, application, installation

void RemoveIfEmpty(const std::wstring& folder) {
  if (!folder.empty()) qx::RemoveFolder(folder, qx::ShellFiles::kDelete);
}

// Reads the whole log and writes it back with the text at its end, since WriteInstallLog has
// already run by the time a launch can fail.
void AppendToInstallLog(const std::wstring& text) {
  std::string content;
  qx::ReadWholeFile(InstallLogPath(), content);
  qx::WriteWholeFile(InstallLogPath(), content + LogUtf8(text));
}

// An installation that collected errors does not start its command. The test reads the error log
// as it stands now, after the exit batch.
void StartRunAfterCommand() {
  const std::wstring& command = Settings().run_after;
  if (!ErrorLog().empty() || command.empty()) return;
  if (qx::RunProcess(command, qx::kRunProgramFolder) != qx::kRunFailed) return;
  AppendToInstallLog(L"Failed to launch command: " + command + L"\r\n" + qx::SystemErrorText(GetLastError()) + L"\r\n");
}

// A configured file of the finish page, opened for the signed-in user.
void OpenFinishFile(const std::u16string& configured) {
  std::wstring path = Wide(configured);
  if (path.empty()) return;
  // Variables are expanded before the path is resolved, so a value that begins with one can become
  // a full path; what is still relative then lands under the installation folder.
  ExpandRunVariables(path);
  qx::ResolvePath(path, Folders().install_dir);
  qx::OpenUnelevated(path, {}, Folders().install_dir);
}

void LaunchFinishProgram() {
  std::wstring command = qx::FromNarrowPath(Config().LaunchProgram);
  if (command.empty()) return;
  ExpandRunVariables(command);
  const FinishProgram program = SplitProgramLine(command);
  const std::wstring& folder = Folders().install_dir;
  const bool shell_route = !(Payload().product_flags2 & tformat::kFlags2LaunchElevated);
  // A launch that succeeds here ends the function. When it fails, or when the product asks for an
  // elevated start, the next line runs the whole unsplit command instead.
  if (shell_route && qx::OpenUnelevated(program.program, program.arguments, folder)) return;
  if (qx::RunProcess(command, qx::kRunProgramFolder, folder) != qx::kRunFailed) return;
  AppendToInstallLog(L"Failed to launch app: " + qx::FromNarrowPath(Config().LaunchProgram) + L"\r\n" +
                     qx::SystemErrorText(GetLastError()) + L"\r\n");
}

}  // namespace

bool RestartWanted() {
  if (!CurrentRun().restart_needed) return false;
  // A run with a user asks. An automatic run asks only when the product's flag says so and
  // otherwise restarts without a question.
  const bool ask = !Settings().automatic_mode || (Config().ProductFlagsHigh & tformat::kHighAskRestartInAutomaticMode);
  if (!ask) return true;
  return AskQuestion(GetString(tformat::kStrRestartQuestion), GetString(tformat::kStrQuestionCaption));
}

void CarryOutFinishChoices() {
  const FinishChoices& choices = CurrentRun().finish;
  if (choices.open_file1) OpenFinishFile(Config().OpenFile1);
  if (choices.launch_program) LaunchFinishProgram();
  // Notepad is the fallback when the log cannot be opened for the signed-in user; both paths are
  // quoted because they may hold blanks.
  if (choices.view_log && !qx::OpenUnelevated(InstallLogPath(), {}, Folders().uninstall_dir))
    qx::RunProcess(L"\"" + qx::JoinPath(SystemFolder(), L"notepad.exe") + L"\" \"" + InstallLogPath() + L"\"", 0);
  if (choices.open_file2) OpenFinishFile(Config().OpenFile2);
}

FinishProgram SplitProgramLine(const std::wstring& line) {
  FinishProgram split;
  const std::wstring_view text = qx::TrimBlanks(line);
  size_t end = 0;
  if (text.starts_with(L'"')) {
    // For "a b.exe" /s the closing quote is at 8, so 7 characters from 1 give a b.exe, and the
    // arguments start at 9. Without a closing quote the rest of the line is the program.
    end = text.find(L'"', 1);
    split.program = std::wstring(text.substr(1, end == std::wstring_view::npos ? std::wstring_view::npos : end - 1));
    end = end == std::wstring_view::npos ? text.size() : end + 1;
  } else {
    // With no blank the search gives npos, the largest size, and the minimum turns it into the
    // text's length.
    end = std::min(text.find_first_of(L" \t"), text.size());
    split.program = std::wstring(text.substr(0, end));
  }
  split.arguments = std::wstring(qx::TrimBlanks(text.substr(std::min(end, text.size()))));
  return split;
}

void FinishInstallationRun() {
  WaitStatusDelay();
  if (!Settings().run_after.empty()) LogFormatWide(L"Launch on exit: %s\r\n", Settings().run_after.c_str());
  WriteInstallLog(ErrorLog(), Previous().folder_exists, !Settings().automatic_mode);
  const bool restart = RestartWanted();
  RunExitBatch();
  const InstallFolders& f = Folders();
  // The installation folder comes last: either of the others may lie inside it and would keep it
  // from being empty.
  RemoveIfEmpty(f.shared_dir);
  RemoveIfEmpty(f.uninstall_dir);
  RemoveIfEmpty(f.install_dir);
  // The shell and the programs started below load their libraries from the
  // system folder as the system lays it out for a 32-bit process.
  if (Config().Bitness == 1 && !RedirectionFailed()) qx::RevertFsRedirection(RedirectionOldValue());
  if (restart) {
    // ExitWindowsEx fails unless the shutdown privilege is enabled in the process token first.
    qx::EnablePrivilege(SE_SHUTDOWN_NAME);
    ExitWindowsEx(EWX_REBOOT, kRestartReason);
    return;
  }
  // The run-after command starts in the installation folder; a folder longer
  // than a current folder can be keeps the setup's own.
  if (f.install_dir.size() < MAX_PATH - 2) SetCurrentDirectoryW(f.install_dir.c_str());
  StartRunAfterCommand();
  CarryOutFinishChoices();
}

}  // namespace tess
