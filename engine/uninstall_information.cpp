/*
 * Has the uninstall data written when the product has uninstall support; a failure becomes text in
 * the error log and does not stop the run.
 */
#include "engine/uninstall_information.h"

#include "corelib/code_page.h"
#include "corelib/system_info.h"
#include "payload/string_table.h"
#include "run/run_state.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <string>

namespace tess {

void WriteUninstallInformation() {
  if (!UninstallSupport()) return;
  if (WriteUninstallData()) return;
  const std::wstring text = GetString(tformat::kStrCannotWrite) + L" " + UninstallDataPath() + L"\r\n" +
                            qx::SystemErrorText(GetLastError()) + L"\r\n\r\n";
  ErrorLog() += qx::ToAnsi(text);
}

}  // namespace tess
