/*
 * Adjusts the configuration and run settings at fixed points while the configuration is being
 * read. The hooks drop button pictures on unsuitable systems, let the run mode override the
 * automatic setting, switch off file-system redirection for 64-bit products and turn the default
 * folder into a full path. Results needed later are kept in static values reached through accessor
 * functions.
 */
#include "run/config_hooks.h"

#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "run/install_folders.h"
#include "run/run_settings.h"

namespace tess {
namespace {

// Button pictures need version 6 of the NT line, or 5.2 as a server.
bool SupportsButtonPictures() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // RtlGetVersion gives the real version, whereas GetVersionEx may report an older one to programs
  // without a matching manifest.
  auto get_version = qx::LookupFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!get_version || get_version(&v) != 0) return false;
  if (v.dwMajorVersion >= 6) return true;
  // Version 5.2 is both Windows Server 2003 and the 64-bit XP, so the product type has to tell
  // them apart.
  return v.dwMajorVersion == 5 && v.dwMinorVersion == 2 && v.wProductType != VER_NT_WORKSTATION;
}

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = wcslen(prefix);
  return text.size() >= n && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

void ReplaceIgnoringCase(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (size_t at = 0; at + what.size() <= text.size();) {
    if (_wcsnicmp(text.c_str() + at, what.c_str(), what.size()) == 0) {
      text.replace(at, what.size(), with);
      // Skips the inserted text, so a replacement that contains the searched text is not replaced
      // again.
      at += with.size();
    } else {
      ++at;
    }
  }
}

}  // namespace

void*& RedirectionOldValue() {
  static void* old_value = nullptr;
  return old_value;
}

bool& RedirectionFailed() {
  static bool failed = false;
  return failed;
}

bool& PlaceDialogsInWholeScreen() {
  static bool whole = false;
  return whole;
}

void EngineConfigHooks::AfterProductFlags(tformat::InstallerConfig&) {
  if (qx::RunsUnderWine() || !SupportsButtonPictures()) Payload().product_flags2 &= ~tformat::kFlags2ButtonPictures;
}

void EngineConfigHooks::AfterRunMode(tformat::InstallerConfig& config) {
  RunSettings& s = Settings();
  if (config.RunMode == 1) s.automatic_mode = true;
  // Mode 2 turns automatic mode off unless the run is silent; values other than 1 and 2 leave it
  // as it was.
  if (config.RunMode == 2 && !s.silent_mode) s.automatic_mode = false;
  PlaceDialogsInWholeScreen() = (config.ProductFlagsHigh & tformat::kHighWholeScreen) != 0;
}

void EngineConfigHooks::AfterBitness(tformat::InstallerConfig& config) {
  if (config.Bitness != 1) return;
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  auto disable = qx::LookupFunction<DisableFn>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  // A missing function counts as failure too. The old value is stored because switching
  // redirection back on needs it.
  RedirectionFailed() = !disable || !disable(&RedirectionOldValue());
}

void EngineConfigHooks::ResolveDefaultInstallDir(tformat::InstallerConfig& config,
                                                 bool took_display_name) {
  std::wstring dir = Wide(config.DefaultInstallDir);
  // A folder taken from the display name is used literally: "<os>" or a variable in it is not
  // expanded.
  if (!took_display_name) {
    ReplaceIgnoringCase(dir, L"<os>", WindowsFolder());
    ExpandRunVariables(dir);
  }
  // "<master>" and the registry forms are settled when the folder is chosen.
  const bool settled_later = _wcsicmp(dir.c_str(), L"<master>") == 0 || StartsWithIgnoringCase(dir, L"HKLM\\") ||
                             StartsWithIgnoringCase(dir, L"HKCU\\");
  // An absolute path stays; a relative one joins the program files folder, "..\\" climbing out of it.
  if (!settled_later)
    qx::ResolvePath(dir, ProgramFilesFolder(config.Bitness == 1 ? FolderKind::k64Bit : FolderKind::k32Bit));
  config.DefaultInstallDir = U16(dir);
}

void EngineConfigHooks::AfterDesktopFolder(tformat::InstallerConfig& config) {
  DesktopShortcutsPath() = DesktopShortcutsFolder(config.ShortcutMode, Wide(config.DesktopFolder));
}

}  // namespace tess
