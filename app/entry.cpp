/*
 * Takes the setup from process preparation to its exit code; no path through RunSetup returns to
 * the caller. The settings object behind Settings() is filled first with the instance and icons,
 * then from the command line, and decides whether the run shows the usage, uninstalls or installs.
 * An installation reads its payload through one handle to the setup's own file, which serves both
 * the loading and the installing step.
 */
#include "app/entry.h"

#include "app/command_line.h"
#include "app/usage.h"
#include "corelib/fatal.h"
#include "corelib/handles.h"
#include "corelib/out_of_memory.h"
#include "corelib/privileges.h"
#include "corelib/system_info.h"
#include "crash/crash_reporting.h"
#include "engine/install_log.h"
#include "engine/installation.h"
#include "notify/product_notifications.h"
#include "run/exit_procedures.h"
#include "run/payload_start.h"
#include "run/previous_installation.h"
#include "run/run_settings.h"
#include "uninstall/uninstaller.h"
#include "wizard/wizard_flow.h"

#include <ole2.h>
#include <vector>

namespace tess {
namespace {

// Needs s.instance to be set already, since both sizes come from icon resource 1 of that module.
void LoadIcons(RunSettings& s) {
  s.small_icon = static_cast<HICON>(LoadImageW(s.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  s.large_icon = static_cast<HICON>(LoadImageW(s.instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON),
                                               GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
}

// A crash's report reaches Install.log like any failure of the run.
void WriteCrashLog() { WriteInstallLog(ErrorLog(), Previous().folder_exists, false); }

[[noreturn]] void RunUninstallMode(const RunSettings& s) {
  // A bare /u sets the mode without a key and ends here; ShowUsage does not return, so the
  // uninstaller always gets a name.
  if (s.uninstall_key.empty()) ShowUsage(L"Product name required");
  ExitProcedure(RunUninstaller(s.uninstall_key));
}

// The error code is a parameter because calls made while building the message could overwrite the
// thread's last error.
[[noreturn]] void CannotOpenSelf(const std::wstring& path, DWORD error) {
  FatalMessage(L"Error code 1: The installer could not open itself.\r\nFilename: " + path +
               L"\r\nError #" + std::to_wstring(error) + L": " + qx::SystemErrorText(error));
}

}  // namespace

void RunSetup(HINSTANCE instance) {
  RunSettings& s = Settings();
  qx::InitOutOfMemoryPolicy();
  InstallCrashReporting(WriteCrashLog);
  OleInitialize(nullptr);
  // Lets the installer take ownership of locked files it must replace; a
  // failure only limits that later step.
  qx::EnablePrivilege(SE_TAKE_OWNERSHIP_NAME);
  qx::SetFatalCallback(InstallerFatalMessage);
  s.instance = instance;
  LoadIcons(s);

  const CommandLineOutcome outcome = ParseCommandLine(GetCommandLineW(), s);
  if (outcome.show_usage) ShowUsage(outcome.message);
  if (s.uninstall_mode) RunUninstallMode(s);

  const std::wstring self = qx::OwnProgramPath();
  // Sharing is for reading only, so while the handle is open no other process can open the setup
  // for writing or delete it.
  qx::UniqueHandle own_file(CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!own_file) CannotOpenSelf(self, GetLastError());
  LoadPayloadOrStop(own_file.get());
  RequestStartUrl();
  // A value from the wizard ends the run with that exit code before anything is installed; an
  // empty result lets the installation start.
  if (const std::optional<ExitCode> refused = RunWizardFlow()) ExitProcedure(*refused);
  ExitProcedure(RunInstallation(own_file.get()));
}

}  // namespace tess
