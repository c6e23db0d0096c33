// The crash callback of the installer and the uninstaller: the report goes to
// the error log and Install.log, then to the user in the crash dialog, and to
// the maker's support form only when the user chooses "Inform Us".
#pragma once

#include "crash/crash_handler.h"

namespace tess {

// Writes Install.log from the error log (not interactive). The installation's
// log writer lives above this layer, so the entry code passes it in.
using CrashLogWriter = void (*)();

// Registers ReportCrash as the process's crash callback.
void InstallCrashReporting(CrashLogWriter write_log);

// Returns 1 after "Inform Us" (sent or not), else 0.
int ReportCrash(const CrashRecord& record);

}  // namespace tess
