#include "engine/installation.h"
#include "run/run_state.h"

#include "corelib/code_page.h"
#include "corelib/system_info.h"
#include "engine/archive_data.h"
#include "engine/generated_files.h"
#include "engine/install_files.h"
#include "format/product_flags.h"
#include "engine/install_log.h"
#include "run/progress.h"
#include "engine/run_end.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {


void WriteUninstallInformation() {
  if (!UninstallSupport()) return;
  if (WriteUninstallData()) return;
  const std::wstring text = GetString(tformat::kStrCannotWrite) + L" " + UninstallDataPath() + L"\r\n" +
                            qx::SystemErrorText(GetLastError()) + L"\r\n\r\n";
  ErrorLog() += qx::ToAnsi(text);
}

}  // namespace

void RunInstallation(HANDLE own_file) {
  // Progress 21 to 92.
  const ArchiveData archive = ArchiveData::Load(own_file);
  InstallFiles(archive);

  // Shared-file counts, servers, type libraries and drivers (92 to 95), the
  // shortcuts (95 to 97), the registry entries and associations (97) and the
  // firewall exceptions join here.

  ShowStatusString(tformat::kStrStatusUpdatingPath);
  SetProgress(98);
  WriteGeneratedTextFiles();
  // The PATH entry and the uninstall registration (uninstaller copy and
  // Uninstall key) join here.

  ShowStatusString(tformat::kStrStatusComplete);
  SetProgress(100);
  WriteUninstallInformation();
  // The post-installation batch, the completion notification and the
  // restore-point commit join here.
  FinishInstallationRun();
}

}  // namespace tess
