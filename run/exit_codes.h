// The process's exit codes: in a silent run they are the only report, so
// each outcome has its own. 1 and 0 are what callers have always relied on
// for a completed installation and uninstallation.
#pragma once

namespace tess {

enum ExitCode : int {
  kExitUninstalled = 0,          // an uninstallation completed
  kExitInstalled = 1,            // an installation completed
  kExitCancelled = 2,            // the user cancelled, or a No ended the run
  kExitFatal = 3,                // a damaged or foreign setup, the own file unreadable, out of memory
  kExitRefused = 4,              // refused before anything was installed
  kExitCompletedWithErrors = 5,  // completed, but the error log is not empty
};

}  // namespace tess
