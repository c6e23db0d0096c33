/*
 * Looks up two installer functions once, sets the user interface, then runs the package; a failed
 * lookup is remembered too.
 */
#include "corelib/installer_package.h"

#include "corelib/handles.h"

#include <msi.h>

namespace qx {
namespace {

using SetInternalUiFn = INSTALLUILEVEL(WINAPI*)(INSTALLUILEVEL, HWND*);
using InstallProductFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR);

}  // namespace

UINT RunInstallerPackage(const std::wstring& package, std::wstring_view properties, int ui_level, HWND parent) {
  static const auto set_ui = LookupFunction<SetInternalUiFn>(L"msi.dll", "MsiSetInternalUI");
  static const auto install = LookupFunction<InstallProductFn>(L"msi.dll", "MsiInstallProductW");
  if (!set_ui || !install) return kInstallerLibraryMissing;
  HWND owner = parent;
  // Must precede the install, which uses these settings. A null parent passes no pointer, leaving
  // the owner window unchanged.
  set_ui(INSTALLUILEVEL(ui_level), owner ? &owner : nullptr);
  return install(package.c_str(), std::wstring(properties).c_str());
}

}  // namespace qx
