/*
 * Checks that a required product is installed and recent enough, reading its Uninstall key in
 * HKEY_LOCAL_MACHINE. CheckPrerequisite reports a refusal itself and, when this product installs
 * into the other's folder, stores that folder. PrerequisiteFolder therefore has a value only after
 * such a check has passed.
 */
#include "wizard/prerequisite_check.h"

#include "corelib/code_page.h"
#include "corelib/registry.h"
#include "corelib/path.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/message_boxes.h"

namespace tess {
namespace {

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring& StoredFolder() {
  static std::wstring folder;
  return folder;
}

}  // namespace

const std::wstring& PrerequisiteFolder() { return StoredFolder(); }

bool CheckPrerequisite() {
  const tformat::InstallerConfig& c = Config();
  if (!(c.ProductFlagsLow & tformat::kLowPrerequisite)) return true;
  const std::wstring name = Wide(c.PrerequisiteName);
  const bool into_its_folder = qx::EqualsIgnoringCase(Wide(c.DefaultInstallDir), L"<master>");

  qx::RegistryKey key;
  // Without the test for an empty name the path would be the Uninstall root itself, which exists
  // and would pass for the product.
  const bool found = !c.PrerequisiteKey.empty() &&
                     key.OpenKey(HKEY_LOCAL_MACHINE, kUninstallRoot + Wide(c.PrerequisiteKey), qx::kRegOpenOnly,
                                 KEY_READ) != qx::kRegOpenFailed;
  const std::wstring location =
      found ? key.ReadString(std::wstring_view(L"InstallLocation"), std::wstring_view()) : std::wstring();
  // A product found without an InstallLocation counts as missing when its folder is the one to
  // install into.
  if (!found || (into_its_folder && location.empty())) {
    ReportRefusal(FormatProductText(GetString(tformat::kStrPrerequisiteMissing), {name}));
    return false;
  }
  const std::string installed = key.ReadString(std::string_view("DisplayVersion"), std::string_view());
  // An empty required version accepts whatever is installed.
  if (!c.PrerequisiteVersion.empty() && CompareVersions(installed, c.PrerequisiteVersion) < 0) {
    std::wstring needed;
    qx::CodePageToWide(c.PrerequisiteVersion, qx::kCodePageWestern, needed);
    ReportRefusal(FormatProductText(GetString(tformat::kStrPrerequisiteTooOld), {needed, name}));
    return false;
  }
  if (into_its_folder) StoredFolder() = location;
  return true;
}

}  // namespace tess
