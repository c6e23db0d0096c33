/*
 * Builds the usage display and ends the run with it. ShowUsage cuts the setup's own path down to
 * the file name, and UsageText sets the caller's message above the list of switches. UsageText
 * depends on its arguments alone and can be called without stopping anything.
 */
#include "app/usage.h"

#include "corelib/system_info.h"
#include "corelib/win.h"
#include "run/exit_procedures.h"

#include <vector>

namespace tess {

// Each switch listed here appears twice, in the bracketed line and in the list below it, so a
// change to one needs the other.
std::wstring UsageText(const std::wstring& message, const std::wstring& program) {
  // The spacing is uneven on purpose: it is the text users have always seen.
  return message + L"\r\n\r\nUsage:\r\n" + program +
         L" [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] [/d:\"dir\"] [/n:\"name\"] "
         L"[/u:\"name\"] [/r:\"program\"] [/silent]\r\n\r\n"
         L"/a                  \tAutomatic mode.\r\n"
         L"/d:\"dir\"        \tOverride installation path.\r\n"
         L"/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
         L"/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
         L"/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
         L"/n:\"name\"\tOverride product name.\r\n"
         L"/u:\"name\"\tUninstall product by name.\r\n"
         L"/r:\"program\"\tRun the specified program after a successful installation.\r\n"
         L"/silent\tDisplay no user interface.\r\n\r\n"
         L"Exit codes: 1 installed, 0 uninstalled, 2 cancelled, 3 stopped by an error,\r\n"
         L"4 refused before anything was installed, 5 completed with errors.";
}

void ShowUsage(const std::wstring& message) {
  std::wstring program = qx::OwnProgramPath();
  const size_t slash = program.find_last_of(L"\\/");
  // C:\Temp\setup.exe becomes setup.exe; a path without a separator is used whole.
  if (slash != std::wstring::npos) program.erase(0, slash + 1);
  StopWithMessage(UsageText(message, program), kExitRefused);
}

}  // namespace tess
