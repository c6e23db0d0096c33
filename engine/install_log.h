// Install.log, to which each run appends one section built from the running
// log and the error log, and the completion message that goes with it.
#pragma once

#include "run/running_log.h"

#include <string>

namespace tess {

// The uninstall data folder joined with "Install.log".
std::wstring InstallLogPath();

// The finish page; until the wizard provides one the message-box form shows.
using FinishPageFunction = void (*)();
void SetFinishPage(FinishPageFunction show);

// Shows the completion message or finish page (interactive runs outside
// automatic mode), appends this run's section to Install.log when the run
// failed or the product keeps a log, offers the log for viewing after a
// failure, and closes and deletes the running log.
void WriteInstallLog(const std::string& error_log, bool reinstall, bool interactive);

// The section one run appends; `empty_file` decides between the byte-order
// mark and the separator line.
std::string InstallLogSection(const std::string& error_log, bool reinstall, bool empty_file);

}  // namespace tess
