/*
 * Passes driver information files to SetupCopyOEMInfW, which is looked up at run time in the
 * system's setupapi.dll. InstallDrivers checks once that the function can be had, then gives each
 * listed path to InstallDriver, which logs the result and notes the final location for
 * uninstalling. A driver that fails or crashes does not stop the next one.
 */
#include "engine/driver_installation.h"

#include <cwchar>

#include "corelib/code_page.h"
#include "corelib/crash_guard.h"
#include "corelib/handles.h"
#include "corelib/system_info.h"
#include "corelib/system_program.h"
#include "engine/component_status.h"
#include "engine/install_lists.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

using CopyOemInfFn = BOOL(WINAPI*)(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR, DWORD, PDWORD, PWSTR*);

constexpr DWORD kMediaPath = 1;  // SPOST_PATH
constexpr DWORD kNoSignature = 0xE000022F;

// The library is loaded on the first call and held until exit, so the pointer stays valid. Null
// with `library_missing` false means that the library lacks the function.
CopyOemInfFn CopyFunction(bool& library_missing) {
  static const qx::UniqueLibrary library([] {
    const std::wstring path = qx::SystemProgramPath(L"setupapi.dll");
    return path.empty() ? HMODULE(nullptr) : LoadLibraryW(path.c_str());
  }());
  library_missing = !library;
  if (!library) return nullptr;
  return reinterpret_cast<CopyOemInfFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "SetupCopyOEMInfW")));
}

}  // namespace

void InstallDriver(const std::wstring& path) {
  bool library_missing = false;
  const CopyOemInfFn copy = CopyFunction(library_missing);
  // Silent, because InstallDrivers has logged the reason before it gets this far.
  if (!copy) return;
  ShowComponentStatus(path);
  LogWide(L"Installing driver \"" + path + L"\"...");
  wchar_t destination[MAX_PATH] = {};
  BOOL copied = FALSE;
  DWORD error = 0;
  if (!qx::CallGuarded([&] {
        copied = copy(path.c_str(), nullptr, kMediaPath, 0, destination, MAX_PATH, nullptr, nullptr);
        // Read directly after the copy, before another call can change the thread's last error.
        error = GetLastError();
      })) {
    LogText("CRASHED!\r\n");
    return;
  }
  if (copied) {
    // The buffer starts zeroed, so an empty text means that no path was reported, and there is
    // nothing to list for the uninstaller.
    if (!destination[0]) {
      LogText("OK, but resulting filepath is unknown\r\n");
      return;
    }
    LogWide(std::wstring(L"OK\r\nFinal driver location: ") + destination + L"\r\n");
    UninstallState().inf_text += qx::ToNarrowPath(destination) + "\r\n";
    return;
  }
  std::wstring text = qx::SystemErrorText(error);
  // The fixed text steps in only when the system has no message of its own for this code.
  if ((text.empty() || text.starts_with(L"Error 0x")) && error == kNoSignature)
    text = L"The INF does not contain digital signature information.";
  wchar_t code[16];
  std::swprintf(code, 16, L"%08X", unsigned(error));
  LogWide(L"FAILED!  Code 0x" + std::wstring(code) + L": " + text + L"\r\n");
}

void InstallDrivers() {
  const InstallLists& lists = Lists();
  if (lists.drivers.empty()) return;
  bool library_missing = false;
  if (!CopyFunction(library_missing)) {
    LogText(library_missing ? "Cannot install INF files...unable to open Setupapi.dll\r\n"
                            : "Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
    return;
  }
  LogText("\r\n");
  for (const std::string& path : lists.drivers) InstallDriver(qx::FromNarrowPath(path));
}

}  // namespace tess
