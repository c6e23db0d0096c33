/*
 * Walks the two package lists held in the shared uninstall data and hands each usable line to the
 * system. The lists end differently: the installer list is replaced by the lines that failed,
 * while the driver list is emptied without looking at results. Neither function uses the key it is
 * given.
 */
#include "uninstall/remove_packages.h"

#include "corelib/code_page.h"
#include "corelib/handles.h"
#include "corelib/installer_package.h"
#include "corelib/system_info.h"
#include "corelib/system_program.h"
#include "run/dialog_owner.h"
#include "run/running_log.h"
#include "uninstall/csv_line.h"
#include "uninstall/uninstall_data.h"

#include <cstdlib>
#include <string>

namespace tess {
namespace {

using UninstallOemInfFn = BOOL(WINAPI*)(PCWSTR, DWORD, PVOID);
constexpr DWORD kForceDelete = 1;  // SUOI_FORCEDELETE

}  // namespace

void RemoveInstallerPackages(HKEY) {
  UninstallData& data = UninstallState();
  std::string kept;
  for (std::string_view line : SplitDataLines(data.msi_text)) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    // Only lines of exactly two fields, package path and interface level, are run; others also
    // drop out of the rewritten list.
    if (fields.size() != 2 || fields[0].empty()) continue;
    const std::wstring package = qx::FromNarrowPath(fields[0]);
    const int level = std::atoi(fields[1].c_str());
    const UINT result = qx::RunInstallerPackage(package, L"REBOOT=R REMOVE=ALL", level, DialogOwner());
    if (result == ERROR_SUCCESS) continue;
    ErrorLog() += qx::ToAnsi(L"Failed to uninstall " + package + L", code " + std::to_wstring(result) + L": " +
                             qx::SystemErrorText(result) + L"\r\n");
    kept += std::string(line) + "\r\n";
  }
  // Replaced only after the loop, which still reads the old text.
  data.msi_text = kept;
}

void RemoveDriverPackages(HKEY) {
  UninstallData& data = UninstallState();
  if (data.inf_text.empty()) return;
  // From the system folder by full path, never through the search order.
  const std::wstring library_path = qx::SystemProgramPath(L"setupapi.dll");
  const qx::UniqueLibrary library(library_path.empty() ? nullptr : LoadLibraryW(library_path.c_str()));
  const auto remove = library ? reinterpret_cast<UninstallOemInfFn>(reinterpret_cast<void*>(
                                    GetProcAddress(library.get(), "SetupUninstallOEMInfW")))
                              : nullptr;
  // Without the library or its function the list stays as it was.
  if (!remove) return;
  for (std::string_view line : SplitDataLines(data.inf_text)) {
    if (line.empty()) continue;
    const std::wstring path = qx::FromNarrowPath(line);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // SetupUninstallOEMInfW wants a bare file name: C:\Windows\INF\oem7.inf becomes oem7.inf.
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The force flag removes the package even while a device uses it.
    remove(name.c_str(), kForceDelete, nullptr);
  }
  data.inf_text.clear();
}

}  // namespace tess
