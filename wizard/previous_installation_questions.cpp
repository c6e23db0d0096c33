/*
 * Decides whether a run may go on over an earlier installation, using the version, folder and
 * comparison result held in Previous(). An empty optional lets the run continue; an exit code ends
 * it. Neither function tests whether an earlier installation exists, so Previous() has to be
 * filled first.
 */
#include "wizard/previous_installation_questions.h"

#include "corelib/code_page.h"
#include "corelib/process.h"
#include "corelib/registry.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/exit_procedures.h"
#include "run/message_boxes.h"
#include "run/previous_installation.h"
#include "run/run_settings.h"
#include "wizard/pages.h"

#include <algorithm>

namespace tess {

std::optional<ExitCode> ApplyMustUninstallRule() {
  const auto& c = Config();
  const PreviousInstallation& p = Previous();
  if (!(c.ProductFlagsLow & tformat::kLowMustUninstallOlder)) return std::nullopt;
  // An empty limit makes the rule cover every installed version. With a limit of 3.0, an installed
  // 3.0 compares as 0 and passes, while 2.9 compares below 0 and must go.
  if (!c.MustUninstallBelow.empty() && CompareVersions(p.display_version, c.MustUninstallBelow) >= 0) return std::nullopt;
  // The user has to decide this, whatever the command line said.
  Settings().automatic_mode = false;
  qx::RegistryKey key;
  std::wstring command;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, ProductUninstallKeyPath(), qx::kRegOpenOnly, KEY_READ) != qx::kRegOpenFailed) {
    // The quiet command is preferred; the ordinary one is read only when it is missing or empty.
    command = key.ReadString(std::wstring_view(L"QuietUninstallString"), std::wstring_view());
    if (command.empty()) command = key.ReadString(std::wstring_view(L"UninstallString"), std::wstring_view());
  }
  if (command.empty()) {
    ReportRefusal(GetString(tformat::kStrMustUninstall));
    return kExitRefused;
  }
  if (!ShowMustUninstallPage()) return kExitCancelled;
  // The uninstaller starts this installer again with its command line, the
  // quotes turned into backquotes so that they survive inside /r:"...".
  std::wstring again = GetCommandLineW();
  std::replace(again.begin(), again.end(), L'"', L'`');
  // A command line of "C:\a.exe" /x is passed on as /r:"`C:\a.exe` /x".
  qx::RunProcess(command + L" /r:\"" + again + L"\"", 0);
  return kExitRefused;
}

std::optional<ExitCode> AskAboutPreviousInstallation() {
  const auto& c = Config();
  const PreviousInstallation& p = Previous();
  if (Settings().automatic_mode || (c.ProductFlagsLow & tformat::kLowNoPreviousInstallQuestion)) return std::nullopt;
  // The comparison result doubles as the string id of the question, so its numbers and the string
  // table must stay in step.
  const std::wstring question = GetString(tformat::StringId(p.version_result)) + L"\r\n" + p.install_location +
                                L"\r\n\r\n" + GetString(tformat::kStrInstallIntoFolderQuestion);
  if (!AskQuestion(question, GetString(tformat::kStrPreviousInstallationCaption))) CancelProcedure();
  if (!(c.ProductFlagsHigh & tformat::kHighMinimumVersion) || p.display_version.empty()) return std::nullopt;
  // An empty minimum counts every known installed version as too old, so the question is then
  // asked each time.
  const bool too_old =
      c.MinimumInstalledVersion.empty() || CompareVersions(p.display_version, c.MinimumInstalledVersion) < 0;
  if (too_old && !AskQuestion(GetString(tformat::kStrInstalledVersionTooOld), GetString(tformat::kStrQuestionCaption)))
    return kExitCancelled;
  return std::nullopt;
}

}  // namespace tess
