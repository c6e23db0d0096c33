/*
 * Turns a crash record into a redacted report and passes it on. Redaction comes first, so that the
 * log, standard error, the dialog and the support form all receive the redacted text. The log is
 * written before the dialog opens and so does not depend on what the user does there. ReportCrash
 * runs as the callback that InstallCrashReporting registers.
 */
#include "crash/crash_reporting.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "crash/crash_dialog.h"
#include "crash/crash_dialog_ids.h"
#include "crash/crash_report.h"
#include "crash/post_support_form.h"
#include "crash/report_secrets.h"
#include "crash/support_form.h"
#include "run/exit_procedures.h"
#include "run/run_settings.h"
#include "run/running_log.h"

#include <atomic>

namespace tess {
namespace {

std::atomic<CrashLogWriter> g_write_log{nullptr};

std::string OwnProgramFileName() {
  const std::wstring path = qx::OwnProgramPath();
  // "C:\Temp\setup.exe" gives "setup.exe"; a path without a separator is kept whole.
  const size_t slash = path.find_last_of(L"\\/");
  return qx::ToAnsi(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

}  // namespace

void InstallCrashReporting(CrashLogWriter write_log) {
  // Stored before the callback is registered, so that a crash right afterwards finds the writer.
  g_write_log.store(write_log);
  SetCrashCallback(ReportCrash);
}

int ReportCrash(const CrashRecord& record) {
  std::string report;
  WriteCrashReport(record, report);
  RedactSecrets(report);
  ErrorLog() += "\r\n\r\nINSTALLER CRASHED!\r\n";
  ErrorLog() += report;
  if (const CrashLogWriter write_log = g_write_log.load()) write_log();
  // Scripted runs read the standard error handle; a silent run has no one to ask.
  WriteToStandardError(qx::AnsiToWide(report));
  if (Settings().silent_mode) return 0;
  const bool can_send = SupportFormConfigured();
  const CrashDialogOutcome choice = ShowCrashDialog(report, can_send);
  if (choice.button != IDC_CRASH_INFORM_US) return 0;
  if (!can_send) return 1;
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Best effort: a failed transfer is not reported.
  PostSupportForm(MakeCrashSubmission(report, choice.email, choice.comments, OwnProgramFileName()));
  SetCursor(previous ? previous : LoadCursorW(nullptr, IDC_ARROW));
  return 1;
}

}  // namespace tess
