#include "payload/variables.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "wizard/install_folders.h"

#include <iterator>
#include <string_view>

namespace tess {
namespace {

constexpr DWORD kEnvironmentChars = 32000;

struct Variable {
  std::wstring_view name;
  bool exact_case;
  std::wstring (*value)();
};

std::wstring Ansi(std::string_view text) {
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageAnsi, wide);
  return wide;
}

std::wstring DriveOf(const std::wstring& path) {
  const bool letter = !path.empty() && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
  return letter && path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

std::wstring InstallerPath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(n < path.size() ? n : 0);
  return path;
}

std::wstring InstallerFolder() {
  std::wstring path = InstallerPath();
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : WithoutTrailingBackslash(path.substr(0, slash + 1));
}

std::wstring InstallerName() {
  const std::wstring path = InstallerPath();
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool SixtyFourBitProduct() { return Config().Bitness == 1; }

std::wstring Decimal(uint32_t value) { return std::to_wstring(value); }

std::wstring StartMenuChosen() {
  const std::wstring programs = Config().ShortcutMode == 1 ? AllUsersProgramsFolder() : UserProgramsFolder();
  return qx::JoinPath(programs, Wide(Config().ProductStartMenu));
}

// Table order is part of the behaviour: a value inserted by one entry is seen
// by the entries after it, never by those before.
constexpr Variable kVariables[] = {
    {L"%AppDataAllDir%", false, AllUsersAppDataFolder},
    {L"%AppDataDir%", false, UserAppDataFolder},
    {L"%Bits%", false, [] { return Ansi(qx::OsBits()); }},
    {L"%BootDrive%", false, [] { return std::wstring{BootDriveLetter(), L':'}; }},
    {L"%CommonDir%", false,
     [] { return CommonFilesFolder(SixtyFourBitProduct() ? FolderKind::k64Bit : FolderKind::k32Bit); }},
    {L"%CommonDir32%", false, [] { return CommonFilesFolder(FolderKind::k32Bit); }},
    {L"%CommonDir64%", false, [] { return CommonFilesFolder(FolderKind::k64Bit); }},
    {L"%DesktopAllDir%", false, AllUsersDesktopFolder},
    {L"%DesktopDir%", false, UserDesktopFolder},
    {L"%DesktopShortcuts%", false, [] { return DesktopShortcutsPath(); }},
    {L"%DeviceDir%", false, DriverSearchFolder},
    {L"%DocumentAllDir%", false, AllUsersDocumentsFolder},
    {L"%DocumentDir%", false, UserDocumentsFolder},
    {L"%FavoritesAllDir%", false, AllUsersFavoritesFolder},
    {L"%FavoritesDir%", false, UserFavoritesFolder},
    {L"%FontDir%", false, FontsFolder},
    {L"%Inetpub%", false, InetpubFolder},
    {L"%InstallDir%", false, [] { return Folders().install_dir; }},
    {L"%InstallDrive%", false, [] { return DriveOf(Folders().install_dir); }},
    {L"%InstallerDir%", false, InstallerFolder},
    {L"%InstallerDrive%", false, [] { return DriveOf(InstallerPath()); }},
    {L"%InstallerFilename%", false, InstallerName},
    {L"%InstallerFilepath%", false, InstallerPath},
    {L"%MediaDir%", false, MediaFolder},
    {L"%OldVersion%", false, [] { return Folders().previous_version; }},
    {L"%OldVersionMajor%", true, [] { return VersionMajorPart(Folders().previous_version); }},
    {L"%OldVersionMinor%", true, [] { return VersionMinorPart(Folders().previous_version); }},
    {L"%Portable%", false, [] { return std::wstring(Folders().removable_media ? L"1" : L"0"); }},
    {L"%ProductName%", false, [] { return Wide(Config().DisplayName); }},
    {L"%CompanyName%", false, [] { return Wide(Config().Publisher); }},
    {L"%ProgramsDir%", false,
     [] { return ProgramFilesFolder(SixtyFourBitProduct() ? FolderKind::k64Bit : FolderKind::k32Bit); }},
    {L"%ProgramsDir32%", false, [] { return ProgramFilesFolder(FolderKind::k32Bit); }},
    {L"%ProgramsDir64%", false, [] { return ProgramFilesFolder(FolderKind::k64Bit); }},
    {L"%SharedDir%", false, [] { return Folders().shared_dir; }},
    {L"%SMProgramsAllDir%", false, AllUsersProgramsFolder},
    {L"%SMProgramsDir%", false, UserProgramsFolder},
    {L"%StartMenuAllDir%", false, AllUsersStartMenuFolder},
    {L"%StartMenuChosen%", false, StartMenuChosen},
    {L"%StartMenuDir%", false, UserStartMenuFolder},
    {L"%StartupAllDir%", false, AllUsersStartupFolder},
    {L"%StartupDir%", false, UserStartupFolder},
    {L"%SystemDir%", false, SystemFolder},
    {L"%Temp%", false, TemporaryFolder},
    {L"%UninstallDir%", false, [] { return Folders().uninstall_dir; }},
    {L"%Version%", false, [] { return Ansi(Config().DisplayVersion); }},
    {L"%WinDir%", false, WindowsFolder},
    {L"%OS%", false, [] { return std::to_wstring(qx::OsCode()); }},
    {L"%OSMajor%", false, [] { return Decimal(qx::OsVersion().major); }},
    {L"%OSMinor%", false, [] { return Decimal(qx::OsVersion().minor); }},
    {L"%OSName%", false, [] { return Ansi(qx::OsName(qx::kOsNameShort)); }},
};
static_assert(std::size(kVariables) == 50);

bool NameAt(const std::wstring& text, size_t at, const Variable& variable) {
  const std::wstring_view candidate = std::wstring_view(text).substr(at, variable.name.size());
  if (candidate.size() != variable.name.size()) return false;
  return variable.exact_case ? candidate == variable.name : qx::EqualsIgnoringCase(candidate, variable.name);
}

// Every occurrence; the value is computed once, on the first match, and text it
// inserts is not searched again for the same name.
void ReplaceVariable(std::wstring& text, const Variable& variable) {
  bool computed = false;
  std::wstring value;
  for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at)) {
    if (!NameAt(text, at, variable)) {
      ++at;
      continue;
    }
    if (!computed) {
      value = variable.value();
      computed = true;
    }
    text.replace(at, variable.name.size(), value);
    at += value.size();
  }
}

void ExpandEnvironment(std::wstring& text) {
  std::wstring buffer(kEnvironmentChars, L'\0');
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), kEnvironmentChars);
  if (n == 0 || n > kEnvironmentChars) return;  // failed or did not fit: keep the text
  buffer.resize(n - 1);
  text = std::move(buffer);
}

}  // namespace

std::wstring& DesktopShortcutsPath() {
  static std::wstring path;
  return path;
}

std::wstring VersionMajorPart(const std::wstring& version) { return version.substr(0, version.find(L'.')); }

std::wstring VersionMinorPart(const std::wstring& version) {
  const size_t first = version.find(L'.');
  if (first == std::wstring::npos) return {};
  const size_t second = version.find(L'.', first + 1);
  return version.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
}

void ExpandVariables(std::wstring& text) {
  if (text.find(L'%') != std::wstring::npos) {
    for (const Variable& variable : kVariables) ReplaceVariable(text, variable);
  }
  ExpandEnvironment(text);
}

}  // namespace tess
