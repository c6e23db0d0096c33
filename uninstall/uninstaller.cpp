#include "uninstall/uninstaller.h"

#include "run/exit_procedures.h"
#include "run/run_settings.h"
#include "corelib/handles.h"
#include "corelib/win.h"

namespace tess {
namespace {

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Error boxes of the uninstaller: caption "Error", nothing for an empty text
// or in automatic mode.
void ErrorBox(const std::wstring& text) {
  WriteToStandardError(text);
  if (text.empty() || Settings().automatic_mode) return;
  MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

ExitCode RunUninstaller(const std::wstring& name) {
  const std::wstring path = std::wstring(kUninstallRoot) + L"\\" + name;
  qx::UniqueRegKey key;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
  if (status == ERROR_ACCESS_DENIED) {
    ErrorBox(L"Permission denied.  Please run the uninstaller with administrator rights.");
    return kExitRefused;
  }
  if (status != ERROR_SUCCESS) {
    ErrorBox(L"No product named '" + name + L"' is installed.");
    return kExitRefused;
  }
  // Removing an installed product comes with the removal steps; until then
  // everything is left behind, and the code says so.
  return kExitCompletedWithErrors;
}

}  // namespace tess
