#include "wizard/install_directory.h"
#include "corelib/code_page.h"
#include "payload/text_format.h"
#include "run/run_state.h"

#include "run/exit_procedures.h"
#include "run/run_settings.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "engine/compare_versions.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/install_folders.h"
#include "run/message_boxes.h"
#include "wizard/previous_installation.h"
#include "wizard/registry_path_value.h"

namespace tess {
namespace {


bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = wcslen(prefix);
  return text.size() >= n && qx::EqualsIgnoringCase(std::wstring_view(text).substr(0, n), prefix);
}

[[noreturn]] void Refuse(const std::wstring& message) {
  ShowErrorBox(message);
  ExitProcedure(1);
}

std::wstring FromRegistryValue(const std::wstring& registry_path) {
  std::wstring path = ReadRegistryPathValue(registry_path);
  if (path.empty()) Refuse(L"Failed to obtain installation path from \"" + registry_path + L"\"");
  ExpandRunVariables(path);
  if (!qx::FolderExists(path))
    Refuse(L"Installation path \"" + path + L"\" obtained from \"" + registry_path + L"\" does not exist.");
  return path;
}

// The earlier installation's folder is taken as it is; a newer installed
// version may refuse the run.
std::wstring FromPreviousInstallation() {
  PreviousInstallation& p = Previous();
  qx::RegistryKey key;
  std::string no_downgrade_below;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, ProductUninstallKeyPath(), qx::kRegOpenOnly, KEY_READ) != qx::kRegOpenFailed)
    no_downgrade_below = key.ReadString(std::string_view("NoDowngradeBelow"), std::string_view());
  const std::string& ours = Config().DisplayVersion;
  if (!no_downgrade_below.empty() && CompareVersions(ours, no_downgrade_below) < 0)
    Refuse(FormatProductText(GetString(tformat::kStrNoDowngrade), {qx::AnsiToWide(no_downgrade_below)}));
  p.version_result =
      CompareWithInstalledVersion(p.display_version, ours, (Config().ProductFlagsHigh & tformat::kHighCompareVersions) != 0);
  return p.install_location;
}

}  // namespace

bool IsRegistryForm(const std::wstring& default_dir) {
  return StartsWithNoCase(default_dir, L"HKLM\\") || StartsWithNoCase(default_dir, L"HKCU\\");
}

std::wstring ChooseAutomaticInstallDirectory() {
  const std::wstring configured = Wide(Config().DefaultInstallDir);
  std::wstring dir;
  if (IsRegistryForm(configured)) {
    dir = FromRegistryValue(configured);
  } else if (UninstallSupport() && Previous().folder_exists) {
    return FromPreviousInstallation();
  } else {
    dir = Settings().install_dir.empty() ? configured : Settings().install_dir;
  }
  qx::CreateFolderChain(dir);
  return dir;
}

}  // namespace tess
