/*
 * Finds the installation folder without showing the folder page. A default in registry form is
 * resolved first, then an earlier installation's folder is taken, and the plain default comes
 * last. Where a step refuses, the reason is reported and the caller gets nothing. Choosing does
 * not create the folder; CreateInstallFolder is a step of its own. The interactive run calls the
 * same functions one by one, to put its questions in between.
 */
#include "wizard/install_directory.h"

#include "corelib/code_page.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "engine/compare_versions.h"
#include "format/path_limits.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/install_folders.h"
#include "run/message_boxes.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "wizard/previous_installation.h"
#include "wizard/registry_path_value.h"
#include "wizard/run_checks.h"

namespace tess {
namespace {


bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  // The length test comes first, so a text shorter than the prefix is no match.
  const size_t n = wcslen(prefix);
  return text.size() >= n && qx::EqualsIgnoringCase(std::wstring_view(text).substr(0, n), prefix);
}

constexpr size_t kMaxFolderUnits = tformat::kMaxInstallDirUnits;

// Why `dir` cannot be the installation folder; nothing when it can.
std::optional<std::wstring> FolderProblem(const std::wstring& dir) {
  if (qx::TrimBlanks(dir).empty()) return L"No installation folder was given.";
  const std::wstring quoted = L"\"" + dir + L"\"";
  if (!qx::IsAbsolutePath(dir))
    return L"The installation folder " + quoted + L" is not a full path (a drive or network share, then the folder).";
  // Two limits apply: one to the whole path and one to the longest single name in it.
  if (dir.size() > kMaxFolderUnits || qx::LongestNameUnits(dir) > tformat::kMaxNameUnits)
    return L"The installation folder " + quoted + L" is too long: a folder may have at most " +
           std::to_wstring(kMaxFolderUnits) + L" characters, and each name in it at most " +
           std::to_wstring(tformat::kMaxNameUnits) + L".";
  return std::nullopt;
}

// Gives back nothing, so a caller can report and give up in one return statement.
std::optional<std::wstring> Refused(const std::wstring& message) {
  ReportRefusal(message);
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> InstallDirectoryFromRegistry(const std::wstring& registry_path) {
  std::wstring path = ReadRegistryPathValue(registry_path);
  if (path.empty()) return Refused(L"Failed to obtain installation path from \"" + registry_path + L"\"");
  // Variables must be replaced before the existence test, which needs the real path.
  ExpandRunVariables(path);
  if (!qx::FolderExists(path))
    return Refused(L"Installation path \"" + path + L"\" obtained from \"" + registry_path + L"\" does not exist.");
  return path;
}

std::optional<std::wstring> TakePreviousInstallationFolder() {
  PreviousInstallation& p = Previous();
  qx::RegistryKey key;
  std::string no_downgrade_below;
  // Opened for reading without creating it. If the key or the value is missing, the text stays
  // empty and no downgrade check takes place.
  if (key.OpenKey(HKEY_LOCAL_MACHINE, ProductUninstallKeyPath(), qx::kRegOpenOnly, KEY_READ) != qx::kRegOpenFailed)
    no_downgrade_below = key.ReadString(std::string_view("NoDowngradeBelow"), std::string_view());
  const std::string& ours = Config().DisplayVersion;
  // With "3.0" stored, version 2.5 is refused, while 3.0 and 3.1 go on.
  if (!no_downgrade_below.empty() && CompareVersions(ours, no_downgrade_below) < 0)
    return Refused(FormatProductText(GetString(tformat::kStrNoDowngrade), {qx::AnsiToWide(no_downgrade_below)}));
  // Reached only when the downgrade check has passed, so a refused run leaves the earlier
  // comparison result as it was.
  p.version_result =
      CompareWithInstalledVersion(p.display_version, ours, (Config().ProductFlagsHigh & tformat::kHighCompareVersions) != 0);
  return p.install_location;
}

std::wstring DefaultInstallDirectory() {
  if (!Settings().install_dir.empty()) return Settings().install_dir;
  if (!PrerequisiteFolder().empty()) return PrerequisiteFolder();
  return Wide(Config().DefaultInstallDir);
}

namespace {

std::optional<std::wstring> ChooseFolder() {
  const std::wstring configured = Wide(Config().DefaultInstallDir);
  // This test comes before DefaultInstallDirectory is asked, so a registry default also wins over
  // a folder from the settings, and so does an earlier installation below.
  if (IsRegistryForm(configured)) return InstallDirectoryFromRegistry(configured);
  if (UninstallSupport() && Previous().folder_exists) return TakePreviousInstallationFolder();
  return DefaultInstallDirectory();
}

}  // namespace

bool IsRegistryForm(const std::wstring& default_dir) {
  // The backslash belongs to the prefix: "hklm\Software" matches, "HKLMData" does not.
  return StartsWithNoCase(default_dir, L"HKLM\\") || StartsWithNoCase(default_dir, L"HKCU\\");
}

std::optional<std::wstring> ChooseAutomaticInstallDirectory() {
  const std::optional<std::wstring> dir = ChooseFolder();
  if (!dir) return std::nullopt;
  // Applies to all three sources, so a folder read from the registry must keep the same limits as
  // the default.
  if (const std::optional<std::wstring> problem = FolderProblem(*dir)) return Refused(*problem);
  return dir;
}

bool CreateInstallFolder(const std::wstring& dir) {
  if (qx::CreateFolderChain(dir)) return true;
  Refused(L"The installation folder \"" + dir + L"\" could not be created.\r\n" + qx::SystemErrorText(GetLastError()));
  return false;
}

}  // namespace tess
