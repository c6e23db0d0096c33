/*
 * Expands %Name% variables in a text in two passes: first the program's own table, then the
 * Windows environment. The table pairs each name with a function that takes the value from the
 * caller's folders, the configuration or the system. Because the table goes first, its %Temp% and
 * %WinDir% hide the environment variables of the same names. DesktopShortcutsPath is shared state
 * and has to be set before a text that uses it is expanded.
 */
#include "payload/variables.h"

#include "corelib/code_page.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"

#include <iterator>
#include <string_view>

namespace tess {
namespace {

// The limit counts the terminating null, so at most 31999 characters of expanded text fit.
constexpr DWORD kEnvironmentChars = 32000;

// The name includes both "%" signs. The value is a plain function pointer, so the table can be
// constexpr; a lambda in it must capture nothing and get what it needs from FolderValues or global
// state.
struct Variable {
  std::wstring_view name;
  bool exact_case;
  std::wstring (*value)(const FolderValues&);
};

// "D:\Apps" gives "D:"; an empty path or a network path such as "\\server\share" has no drive and
// gives an empty text.
std::wstring DriveOf(const std::wstring& path) {
  const bool letter = !path.empty() && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
  return letter && path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

std::wstring InstallerPath() { return qx::OwnProgramPath(); }

std::wstring InstallerFolder() {
  std::wstring path = InstallerPath();
  const size_t slash = path.find_last_of(L'\\');
  // The backslash is kept in the cut, so that "D:\setup.exe" yields the root "D:\" and not "D:",
  // which Windows takes as the current directory of that drive. Deeper folders lose it again.
  return slash == std::wstring::npos ? std::wstring() : WithoutTrailingBackslash(path.substr(0, slash + 1));
}

std::wstring InstallerName() {
  const std::wstring path = InstallerPath();
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Decides whether %ProgramsDir% and %CommonDir% mean the 64-bit or the 32-bit folders; a value
// other than 1 selects 32-bit.
bool SixtyFourBitProduct() { return Config().Bitness == 1; }

std::wstring Decimal(uint32_t value) { return std::to_wstring(value); }

std::wstring StartMenuChosen() {
  const std::wstring programs = Config().ShortcutMode == 1 ? AllUsersProgramsFolder() : UserProgramsFolder();
  return qx::JoinPath(programs, Wide(Config().ProductStartMenu));
}

// A variable whose value does not depend on the run's folders.
template <std::wstring (*F)()>
std::wstring Plain(const FolderValues&) {
  return F();
}

// Table order is part of the behaviour: a value inserted by one entry is seen
// by the entries after it, never by those before.
constexpr Variable kVariables[] = {
    {L"%AppDataAllDir%", false, Plain<AllUsersAppDataFolder>},
    {L"%AppDataDir%", false, Plain<UserAppDataFolder>},
    {L"%Bits%", false, [](const FolderValues&) { return qx::AnsiToWide(qx::OsBits()); }},
    {L"%BootDrive%", false, [](const FolderValues&) { return std::wstring{BootDriveLetter(), L':'}; }},
    {L"%CommonDir%", false,
     [](const FolderValues&) { return CommonFilesFolder(SixtyFourBitProduct() ? FolderKind::k64Bit : FolderKind::k32Bit); }},
    {L"%CommonDir32%", false, [](const FolderValues&) { return CommonFilesFolder(FolderKind::k32Bit); }},
    {L"%CommonDir64%", false, [](const FolderValues&) { return CommonFilesFolder(FolderKind::k64Bit); }},
    {L"%DesktopAllDir%", false, Plain<AllUsersDesktopFolder>},
    {L"%DesktopDir%", false, Plain<UserDesktopFolder>},
    {L"%DesktopShortcuts%", false, [](const FolderValues&) { return DesktopShortcutsPath(); }},
    {L"%DeviceDir%", false, Plain<DriverSearchFolder>},
    {L"%DocumentAllDir%", false, Plain<AllUsersDocumentsFolder>},
    {L"%DocumentDir%", false, Plain<UserDocumentsFolder>},
    {L"%FavoritesAllDir%", false, Plain<AllUsersFavoritesFolder>},
    {L"%FavoritesDir%", false, Plain<UserFavoritesFolder>},
    {L"%FontDir%", false, Plain<FontsFolder>},
    {L"%Inetpub%", false, Plain<InetpubFolder>},
    {L"%InstallDir%", false, [](const FolderValues& f) { return f.install_dir; }},
    {L"%InstallDrive%", false, [](const FolderValues& f) { return DriveOf(f.install_dir); }},
    {L"%InstallerDir%", false, Plain<InstallerFolder>},
    {L"%InstallerDrive%", false, [](const FolderValues&) { return DriveOf(InstallerPath()); }},
    {L"%InstallerFilename%", false, Plain<InstallerName>},
    {L"%InstallerFilepath%", false, Plain<InstallerPath>},
    {L"%MediaDir%", false, Plain<MediaFolder>},
    {L"%OldVersion%", false, [](const FolderValues& f) { return f.previous_version; }},
    {L"%OldVersionMajor%", true, [](const FolderValues& f) { return VersionMajorPart(f.previous_version); }},
    {L"%OldVersionMinor%", true, [](const FolderValues& f) { return VersionMinorPart(f.previous_version); }},
    {L"%Portable%", false, [](const FolderValues& f) { return std::wstring(f.removable_media ? L"1" : L"0"); }},
    {L"%ProductName%", false, [](const FolderValues&) { return Wide(Config().DisplayName); }},
    {L"%CompanyName%", false, [](const FolderValues&) { return Wide(Config().Publisher); }},
    {L"%ProgramsDir%", false,
     [](const FolderValues&) { return ProgramFilesFolder(SixtyFourBitProduct() ? FolderKind::k64Bit : FolderKind::k32Bit); }},
    {L"%ProgramsDir32%", false, [](const FolderValues&) { return ProgramFilesFolder(FolderKind::k32Bit); }},
    {L"%ProgramsDir64%", false, [](const FolderValues&) { return ProgramFilesFolder(FolderKind::k64Bit); }},
    {L"%SharedDir%", false, [](const FolderValues& f) { return f.shared_dir; }},
    {L"%SMProgramsAllDir%", false, Plain<AllUsersProgramsFolder>},
    {L"%SMProgramsDir%", false, Plain<UserProgramsFolder>},
    {L"%StartMenuAllDir%", false, Plain<AllUsersStartMenuFolder>},
    {L"%StartMenuChosen%", false, Plain<StartMenuChosen>},
    {L"%StartMenuDir%", false, Plain<UserStartMenuFolder>},
    {L"%StartupAllDir%", false, Plain<AllUsersStartupFolder>},
    {L"%StartupDir%", false, Plain<UserStartupFolder>},
    {L"%SystemDir%", false, Plain<SystemFolder>},
    {L"%Temp%", false, Plain<TemporaryFolder>},
    {L"%UninstallDir%", false, [](const FolderValues& f) { return f.uninstall_dir; }},
    {L"%Version%", false, [](const FolderValues&) { return qx::AnsiToWide(Config().DisplayVersion); }},
    {L"%WinDir%", false, Plain<WindowsFolder>},
    {L"%OS%", false, [](const FolderValues&) { return std::to_wstring(qx::OsCode()); }},
    {L"%OSMajor%", false, [](const FolderValues&) { return Decimal(qx::OsVersion().major); }},
    {L"%OSMinor%", false, [](const FolderValues&) { return Decimal(qx::OsVersion().minor); }},
    {L"%OSName%", false, [](const FolderValues&) { return qx::AnsiToWide(qx::OsName(qx::kOsNameShort)); }},
};
// Adding or removing an entry stops the build until this count is changed too.
static_assert(std::size(kVariables) == 50);

// `at` must not lie beyond the end of the text, or substr throws. Near the end substr returns a
// shorter piece, which the size check rejects.
bool NameAt(const std::wstring& text, size_t at, const Variable& variable) {
  const std::wstring_view candidate = std::wstring_view(text).substr(at, variable.name.size());
  if (candidate.size() != variable.name.size()) return false;
  return variable.exact_case ? candidate == variable.name : qx::EqualsIgnoringCase(candidate, variable.name);
}

// Every occurrence; the value is computed once, on the first match, and text it
// inserts is not searched again for the same name.
void ReplaceVariable(std::wstring& text, const Variable& variable, const FolderValues& folders) {
  bool computed = false;
  std::wstring value;
  for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at)) {
    if (!NameAt(text, at, variable)) {
      // Moves on by one character only, because the next "%" may open a known name: in
      // "100%%InstallDir%" the match starts at the second sign.
      ++at;
      continue;
    }
    if (!computed) {
      value = variable.value(folders);
      computed = true;
    }
    text.replace(at, variable.name.size(), value);
    // Steps over the inserted value. A value that contained its own variable's name would
    // otherwise be replaced again without end.
    at += value.size();
  }
}

void ExpandEnvironment(std::wstring& text) {
  std::wstring buffer(kEnvironmentChars, L'\0');
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), kEnvironmentChars);
  if (n == 0 || n > kEnvironmentChars) return;  // failed or did not fit: keep the text
  // n counts the terminating null, which the string must not hold as a character; an empty text
  // gives n = 1 and stays empty.
  buffer.resize(n - 1);
  text = std::move(buffer);
}

}  // namespace

// One string for the whole process, returned by reference for setting as well as reading. Until it
// is set, %DesktopShortcuts% expands to nothing.
std::wstring& DesktopShortcutsPath() {
  static std::wstring path;
  return path;
}

// "7.2.1" gives "7". Without a dot, find returns npos and the whole text is the major part.
std::wstring VersionMajorPart(const std::wstring& version) { return version.substr(0, version.find(L'.')); }

// "7.2.1" and "7.2" both give "2"; "7" has no minor part and gives an empty text.
std::wstring VersionMinorPart(const std::wstring& version) {
  const size_t first = version.find(L'.');
  if (first == std::wstring::npos) return {};
  const size_t second = version.find(L'.', first + 1);
  return version.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
}

// The comparison is exact for each entry, even for those that ExpandVariables finds in any letter
// case. The value is returned as computed, with variables inside it left unexpanded.
std::wstring VariableValue(std::wstring_view name, const FolderValues& folders) {
  for (const Variable& variable : kVariables) {
    const std::wstring_view bare = variable.name.substr(1, variable.name.size() - 2);
    if (bare == name) return variable.value(folders);
  }
  return {};
}

// The table order decides what nested variables do: an install_dir holding %ProgramsDir% is
// resolved, since that entry comes after %InstallDir%, while %AppDataDir% in it is left to the
// environment pass, its entry having already run.
void ExpandVariables(std::wstring& text, const FolderValues& folders) {
  if (text.find(L'%') != std::wstring::npos) {
    for (const Variable& variable : kVariables) ReplaceVariable(text, variable, folders);
  }
  ExpandEnvironment(text);
}

}  // namespace tess
