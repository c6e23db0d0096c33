/*
 * Tests the system, a required other product and a second running instance before the run may
 * start. RunStartChecks() stops at the first check that fails, so the user sees one reason and
 * later checks are not run. CheckPrerequisite() also leaves the other product's folder in a static
 * that PrerequisiteFolder() hands out.
 */
#include "wizard/run_checks.h"

#include "corelib/code_page.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/config_hooks.h"
#include "run/exit_procedures.h"
#include "run/message_boxes.h"
#include "run/run_settings.h"

namespace tess {
namespace {

constexpr unsigned kOsNameForm3 = 3;
constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring& MutablePrerequisiteFolder() {
  static std::wstring folder;
  return folder;
}

// The comparison ignores case, so "<MASTER>" counts as well.
bool IsMasterFolder() { return _wcsicmp(Wide(Config().DefaultInstallDir).c_str(), L"<master>") == 0; }

}  // namespace

const std::wstring& PrerequisiteFolder() { return MutablePrerequisiteFolder(); }

bool CheckBitness() {
  const uint8_t bitness = Config().Bitness;
  const bool is_64bit = qx::OsVersion().is_64bit;
  // A value of 1 demands a 64-bit system and 2 a 32-bit one; other values pass on both.
  if ((bitness == 1 && !is_64bit) || (bitness == 2 && is_64bit)) {
    const std::wstring text = FormatProductText(GetString(tformat::kStrWrongBitness), {bitness == 1 ? 64 : 32});
    WriteToStandardError(text);
    if (!Settings().automatic_mode) ShowErrorBox(text);
    return false;
  }
  // With redirection still on, a 32-bit process would have its System32 accesses sent to SysWOW64
  // on this 64-bit system.
  if (bitness == 1 && RedirectionFailed()) FatalMessage(L"Wow64DisableWow64FsRedirection() failed");
  return true;
}

bool CheckExcludedSystems() {
  // Both values are bit masks, and one shared bit is enough to refuse.
  if (!(qx::OsMask() & Config().ExcludedSystems)) return true;
  std::wstring name;
  qx::CodePageToWide(qx::OsName(kOsNameForm3), qx::kCodePageWestern, name);
  ReportRefusal(FormatProductText(GetString(tformat::kStrExcludedSystem), {name}));
  return false;
}

bool CheckPrerequisite() {
  const auto& c = Config();
  if (!(c.ProductFlagsLow & tformat::kLowPrerequisite)) return true;
  const std::wstring name = Wide(c.PrerequisiteName);
  qx::RegistryKey key;
  // An empty key name counts as not found; otherwise the path would end at the Uninstall key
  // itself, and opening that would prove nothing.
  const bool found =
      !c.PrerequisiteKey.empty() &&
      key.OpenKey(HKEY_LOCAL_MACHINE, kUninstallRoot + Wide(c.PrerequisiteKey), qx::kRegOpenOnly, KEY_READ) != qx::kRegOpenFailed;
  const std::wstring location = found ? key.ReadString(std::wstring_view(L"InstallLocation"), std::wstring_view()) : L"";
  // With "<master>" the folder comes from the prerequisite, so an entry without a location is
  // treated like a missing one.
  if (!found || (IsMasterFolder() && location.empty())) {
    ReportRefusal(FormatProductText(GetString(tformat::kStrPrerequisiteMissing), {name}));
    return false;
  }
  const std::string installed = key.ReadString(std::string_view("DisplayVersion"), std::string_view());
  // An empty required version accepts whatever version is installed.
  if (!c.PrerequisiteVersion.empty() && CompareVersions(installed, c.PrerequisiteVersion) < 0) {
    std::wstring version;
    qx::CodePageToWide(c.PrerequisiteVersion, qx::kCodePageWestern, version);
    ReportRefusal(FormatProductText(GetString(tformat::kStrPrerequisiteTooOld), {version, name}));
    return false;
  }
  // Stored only after the checks above have passed, so a refused prerequisite leaves the folder
  // unchanged.
  if (IsMasterFolder()) MutablePrerequisiteFolder() = location;
  return true;
}

bool ClaimSingleInstance() {
  if (!(Config().ProductFlagsLow & tformat::kLowSingleInstance)) return true;
  // Owned until the process ends: the handle is deliberately never closed.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Tessarine JQV");
  // The mutex is created unowned and claimed by this wait of zero length, which times out while
  // another instance holds it. If the holder ended without releasing it, the wait reports it as
  // abandoned and the claim succeeds. A null handle refuses the run.
  if (mutex && WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) return true;
  ReportRefusal(GetString(tformat::kStrAlreadyRunning));
  return false;
}

bool RunStartChecks() {
  return CheckBitness() && CheckExcludedSystems() && CheckPrerequisite() && ClaimSingleInstance();
}

}  // namespace tess
