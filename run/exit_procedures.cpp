/*
 * Ends the run. A stop and a cancellation each show their box, unless the mode suppresses it, and
 * then go through ExitProcedure, which closes windows, log and OLE in a fixed order before the
 * process ends with its code.
 */
#include "run/exit_procedures.h"
#include "run/cancel_cleanup.h"
#include "run/dialog_owner.h"
#include "run/message_boxes.h"

#include "corelib/code_page.h"
#include "corelib/fatal.h"
#include "corelib/message_pump.h"
#include "payload/string_table.h"
#include "run/background_window.h"
#include "run/crash_exit_gate.h"
#include "run/exit_hooks.h"
#include "run/run_settings.h"
#include "run/running_log.h"

#include <ole2.h>
#include <cstdlib>

namespace tess {

void WriteToStandardError(const std::wstring& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // The handle is null when the process has no standard error, and invalid when the query failed;
  // the text is then dropped.
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  const std::string utf8 = qx::WideToUtf8(text) + "\r\n";
  DWORD written = 0;
  WriteFile(err, utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

void FatalMessage(const std::wstring& text) { StopWithMessage(text, kExitFatal); }

void StopWithMessage(const std::wstring& text, ExitCode code) {
  WriteToStandardError(text);
  if (!Settings().silent_mode) {
    std::wstring caption = GetString(tformat::kStrErrorCaption);
    // ShowMessage would put the program's name in place of an empty caption, so the word is set
    // here.
    if (caption.empty()) caption = L"Error";
    ShowMessage(text, caption, MB_OK | MB_ICONSTOP);
  }
  ExitProcedure(code);
}

void InstallerFatalMessage(const char* text) {
  std::wstring wide;
  qx::CodePageToWide(text, 1252, wide);  // the installer's fixed code page for message texts
  FatalMessage(wide);
}

void CancelProcedure() {
  // The cleanup comes before the box, so it does not wait for the user's answer.
  RunCancelCleanup();
  if (!Settings().automatic_mode) {
    const std::wstring text = GetString(Settings().uninstall_mode ? tformat::kStrUninstallCancelled : tformat::kStrInstallCancelled);
    const std::wstring caption = GetString(tformat::kStrCancelCaption);
    ShowMessage(text, caption, MB_OK | MB_ICONWARNING);
  }
  ExitProcedure(kExitCancelled);
}

void ExitProcedure(ExitCode code) {
  WaitWhileCrashReported();
  // None of these steps can keep the run from ending with its code: they
  // report failure by their results, and the engine throws nothing.
  qx::PumpPendingMessages();
  DestroyBackgroundWindow();
  CloseRunningLog();
  // The log is closed by now, so a line the callback logs is dropped.
  RunBeforeExit();
  OleUninitialize();
  // Static objects are destroyed here, but locals of the calling functions are not: their
  // destructors do not run.
  std::exit(code);
}

}  // namespace tess
