/*
 * Installs one package and writes the outcome to the logs. InstallFiles reaches it through the
 * package handler, once the file is at its destination. A success may add a line for the
 * uninstaller, while a failure also goes to the error log, which changes the exit code of the run.
 */
#include "engine/package_installation.h"

#include "corelib/code_page.h"
#include "corelib/installer_package.h"
#include "corelib/system_info.h"
#include "engine/component_status.h"
#include "format/file_record.h"
#include "run/dialog_owner.h"
#include "run/run_settings.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <msi.h>

namespace tess {

// A path C:\a.msi with level 2 gives "C:\a.msi",2 and CR LF.
std::string PackageLine(std::string_view narrow_path, int ui_level) {
  return "\"" + std::string(narrow_path) + "\"," + std::to_string(ui_level) + "\r\n";
}

void InstallPackage(const InstalledRecord& installed) {
  const tformat::InstallFile& r = installed.record.stored;
  const std::wstring& path = installed.path;
  ShowComponentStatus(path);
  // Silent mode overrides the level stored in the record, and the level actually used is also the
  // one listed for the uninstaller.
  const int level = Settings().silent_mode ? INSTALLUILEVEL_NONE : int(r.UiLevel);
  const std::wstring message = L"Installing MSI package \"" + path + L"\"...";
  // REBOOT=R: the product's installation decides about restarting, not the package.
  const UINT result = qx::RunInstallerPackage(path, L"REBOOT=R", level, DialogOwner());
  if (result == ERROR_SUCCESS) {
    LogWide(message + L"OK\r\n");
    if (r.Flags & tformat::kRecordRemovePackage)
      UninstallState().msi_text += PackageLine(qx::ToNarrowPath(path), level);
    return;
  }
  // Every other result is a failure, also the one asking for a restart (3010).
  const std::wstring failed = message + L"FAILED code " + std::to_wstring(result) + L": " +
                              qx::SystemErrorText(result) + L"\r\n";
  LogWide(failed);
  ErrorLog() += qx::ToAnsi(failed);
}

}  // namespace tess
