/*
 * Registers type libraries one after another and records each outcome in the running log. A
 * failure or a crash inside one library leaves the loop running, so the others still get their
 * turn; a crash also reaches the error log.
 */
#include "engine/type_library_registration.h"

#include "corelib/code_page.h"
#include "corelib/crash_guard.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/component_status.h"
#include "engine/install_lists.h"
#include "run/dialog_owner.h"
#include "run/progress.h"
#include "run/running_log.h"

namespace tess {

void RegisterTypeLibrary(const std::wstring& path) {
  LogWide(L"Registering Type Library \"" + path + L"\"...");
  ShowComponentStatus(path);
  bool registered = false;
  DWORD error = 0;
  if (!qx::CallGuarded([&] {
        registered = qx::RegistryKey::RegisterTypeLibrary(path);
        // Read inside the guarded call, before logging can change the last error.
        error = GetLastError();
      })) {
    LogText("CRASHED!\r\n");
    ErrorLog() += qx::ToAnsi(L"Crashed while registering TLB file " + std::wstring(ComponentFileName(path)) + L"\r\n");
    return;
  }
  if (registered) LogText("OK\r\n");
  else LogWide(L"FAILED\r\n" + qx::SystemErrorText(error) + L"\r\n");
}

void RegisterTypeLibraries() {
  InstallLists& lists = Lists();
  for (const std::string& path : lists.type_libraries) RegisterTypeLibrary(qx::FromNarrowPath(path));
  // Servers count too: the window is brought forward after them even when there are no type
  // libraries.
  if (lists.servers.empty() && lists.type_libraries.empty()) return;
  KeepResponsive();
  if (HWND owner = DialogOwner()) SetForegroundWindow(owner);
}

}  // namespace tess
