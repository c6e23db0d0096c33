/*
 * Finds Windows folders by asking a list of sources in turn and taking the first path that comes
 * back. The usual order is the shell's query, then a known folder, registry value or environment
 * variable, then a path built from another folder or a fixed text. An empty string means "no
 * answer" and sends FirstOf on to the next source. Several all-users folders fall back on the
 * user's own, and those on the Windows folder, so the functions call one another; a new fallback
 * must not close such a chain into a loop.
 */
#include "payload/special_folders.h"

#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/registry.h"
#include "corelib/system_info.h"
#include "corelib/win.h"

#include <initializer_list>
#include <string_view>

namespace tess {
namespace {

constexpr wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
constexpr wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
// The size of MAX_PATH, terminator included, which SHGetFolderPathW expects of its buffer.
constexpr DWORD kPathChars = 260;

// CSIDL numbers of the shell-folder query.
enum Csidl : int {
  kCsidlPrograms = 2,
  kCsidlPersonal = 5,
  kCsidlFavorites = 6,
  kCsidlStartup = 7,
  kCsidlStartMenu = 11,
  kCsidlDesktopDirectory = 16,
  kCsidlFonts = 20,
  kCsidlCommonStartMenu = 22,
  kCsidlCommonPrograms = 23,
  kCsidlCommonStartup = 24,
  kCsidlCommonDesktopDirectory = 25,
  kCsidlAppData = 26,
  kCsidlCommonFavorites = 31,
  kCsidlCommonAppData = 35,
  kCsidlLocalAppData = 28,
  kCsidlProgramFiles = 38,
  kCsidlProfile = 40,
  kCsidlProgramFilesX86 = 42,
  kCsidlProgramFilesCommon = 43,
  kCsidlProgramFilesCommonX86 = 44,
  kCsidlCommonDocuments = 46,
};

// Known-folder identifiers, spelled out so that no GUID library is needed.
constexpr GUID kProgramFilesX86 = {0x7c5a40ef, 0xa0fb, 0x4bfc, {0x87, 0x4a, 0xc0, 0xf2, 0xe0, 0xb9, 0xfa, 0x8e}};
constexpr GUID kProgramFilesX64 = {0x6d809377, 0x6af0, 0x444b, {0x89, 0x57, 0xa3, 0x77, 0x3f, 0x02, 0x20, 0x0e}};
constexpr GUID kProgramFiles = {0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};
constexpr GUID kProgramFilesCommonX86 = {0xde974d24, 0xd9c6, 0x4d3e, {0xbf, 0x91, 0xf4, 0x45, 0x51, 0x20, 0xb9, 0x17}};
constexpr GUID kProgramFilesCommonX64 = {0x6365d5a7, 0x0f0d, 0x45e5, {0x87, 0xf6, 0x0d, 0xa5, 0x6b, 0x6a, 0x4f, 0x7d}};
constexpr GUID kProgramFilesCommon = {0xf7f1ed05, 0x9f6d, 0x47a2, {0xaa, 0xae, 0x29, 0xd3, 0x17, 0xc6, 0xf0, 0x66}};

// Both queries come from shell32.dll by name: systems before the known-folder
// interface simply lose that source.
std::wstring ShellFolder(int csidl) {
  using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  // Looked up on the first call only; a missing function is remembered as null and gives an empty
  // path from then on.
  static const Fn query = qx::LookupFunction<Fn>(L"shell32.dll", "SHGetFolderPathW");
  if (!query) return {};
  wchar_t buf[kPathChars] = {};
  // S_FALSE, a valid number whose folder does not exist, is refused too, so that the next source
  // gets its turn.
  if (query(nullptr, csidl, nullptr, 0, buf) != S_OK) return {};
  buf[kPathChars - 1] = 0;
  return buf;
}

std::wstring KnownFolder(const GUID& id) {
  using Fn = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
  static const Fn query = qx::LookupFunction<Fn>(L"shell32.dll", "SHGetKnownFolderPath");
  if (!query) return {};
  PWSTR path = nullptr;
  const HRESULT hr = query(id, 0, nullptr, &path);
  // The text is copied before its buffer is freed. After a failure `path` may be null, which
  // CoTaskMemFree accepts.
  std::wstring result = SUCCEEDED(hr) && path ? std::wstring(path) : std::wstring();
  CoTaskMemFree(path);  // also owed after a failure
  return result;
}

// A key that cannot be opened looks the same to the caller as an empty value: both let FirstOf go
// on.
std::wstring RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  qx::RegistryKey reg;
  if (reg.OpenKey(root, key, qx::kRegOpenOnly | qx::kRegNoPush, KEY_READ) == qx::kRegOpenFailed) return {};
  return WithoutTrailingBackslash(reg.ReadString(std::wstring_view(name), std::wstring_view()));
}

std::wstring AllUsersShellValue(const wchar_t* name) {
  return RegistryText(HKEY_LOCAL_MACHINE, kShellFoldersKey, name);
}
std::wstring UserShellValue(const wchar_t* name) { return RegistryText(HKEY_CURRENT_USER, kShellFoldersKey, name); }
std::wstring VersionValue(const wchar_t* name) { return RegistryText(HKEY_LOCAL_MACHINE, kVersionKey, name); }

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(kPathChars, L'\0');
  for (;;) {
    // The result is the length without the terminator when the value fits, else the size needed
    // with it. A value of 300 characters first returns 301; the buffer grows to that, and the
    // second pass returns 300. Looping, rather than calling just twice, covers a value that grows
    // in between.
    const DWORD n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
    // An unset variable and an empty one both end here.
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

using FolderSource = std::wstring (*)();

// The first non-empty source wins; later sources are not evaluated.
std::wstring FirstOf(std::initializer_list<FolderSource> sources) {
  for (const FolderSource source : sources) {
    // Stripped before the test, so a source that yields a lone backslash counts as empty.
    std::wstring path = WithoutTrailingBackslash(source());
    if (!path.empty()) return path;
  }
  return {};
}

// Every folder has its own list of sources: one loop over plain function
// pointers is far smaller than a fold expanded inline for each list.
template <class... Sources>
std::wstring FirstOf(Sources... sources) {
  // The inner braces select the initializer-list overload, so this does not call itself. The casts
  // work only for lambdas without captures.
  return FirstOf({FolderSource(sources)...});
}

std::wstring Joined(std::wstring folder, std::wstring_view name) {
  // An empty base stays empty: a bare "Fonts" would otherwise pass for a folder that was found.
  return folder.empty() ? folder : qx::JoinPath(folder, name);
}

std::wstring WithoutX86(std::wstring path) {
  constexpr std::wstring_view kX86 = L" (x86)";
  // Cuts the first occurrence wherever it stands: "C:\Program Files (x86)\Common Files" becomes
  // "C:\Program Files\Common Files". The match is case-sensitive, and a path without it comes back
  // unchanged.
  const size_t at = path.find(kX86);
  if (at != std::wstring::npos) path.erase(at, kX86.size());
  return path;
}

std::wstring WithoutLastComponents(std::wstring path, int count) {
  for (int i = 0; i < count; ++i) qx::ParentFolder(path);
  return path;
}

void ReplaceIgnoringCase(std::wstring& text, std::wstring_view what, std::wstring_view with) {
  // Adding on the left, rather than subtracting from the text's size, ends the loop at once for a
  // text shorter than `what`; a subtraction would wrap.
  for (size_t at = 0; at + what.size() <= text.size();) {
    if (qx::EqualsIgnoringCase(std::wstring_view(text).substr(at, what.size()), what)) {
      text.replace(at, what.size(), with);
      // Steps over the inserted text, so a replacement that contains `what` is not replaced again
      // without end.
      at += with.size();
    } else {
      ++at;
    }
  }
}

}  // namespace

std::wstring WithoutTrailingBackslash(std::wstring path) {
  // "C:\" must keep its backslash, because "C:" alone means the current folder of that drive.
  // "D:\Temp\" becomes "D:\Temp"; only one backslash is removed.
  const bool drive_root = path.size() == 3 && path[1] == L':';
  if (!path.empty() && path.back() == L'\\' && !drive_root) path.pop_back();
  return path;
}

std::wstring ProgramFilesFolder(FolderKind kind) {
  switch (kind) {
    // There is no fixed last resort here: the result is empty when all three sources are, and the
    // 64-bit fallback built on it is then empty as well.
    case FolderKind::k32Bit:
      return FirstOf([] { return ShellFolder(kCsidlProgramFilesX86); }, [] { return KnownFolder(kProgramFilesX86); },
                     [] { return EnvironmentValue(L"ProgramFiles(x86)"); });
    // The known folder for 64-bit programs is not available to a 32-bit process; there
    // ProgramW6432 still names it. The last source derives the path from the 32-bit one.
    case FolderKind::k64Bit:
      return FirstOf([] { return KnownFolder(kProgramFilesX64); }, [] { return EnvironmentValue(L"ProgramW6432"); },
                     [] { return WithoutX86(ProgramFilesFolder(FolderKind::k32Bit)); });
    case FolderKind::kNative:
      break;
  }
  // The fixed path at the end means that the native folder is never empty, which CommonFilesFolder
  // relies on for its own last source.
  return FirstOf([] { return ShellFolder(kCsidlProgramFiles); }, [] { return KnownFolder(kProgramFiles); },
                 [] { return VersionValue(L"ProgramFilesDir"); }, [] { return std::wstring(L"c:\\Program Files"); });
}

std::wstring CommonFilesFolder(FolderKind kind) {
  switch (kind) {
    case FolderKind::k32Bit:
      return FirstOf([] { return ShellFolder(kCsidlProgramFilesCommonX86); },
                     [] { return KnownFolder(kProgramFilesCommonX86); },
                     [] { return EnvironmentValue(L"CommonProgramFiles(x86)"); });
    case FolderKind::k64Bit:
      // Same order as for Program Files: a 32-bit process gets its answer from the variable, and
      // only then is " (x86)" cut from the 32-bit path.
      return FirstOf([] { return KnownFolder(kProgramFilesCommonX64); },
                     [] { return EnvironmentValue(L"CommonProgramW6432"); },
                     [] { return WithoutX86(CommonFilesFolder(FolderKind::k32Bit)); });
    case FolderKind::kNative:
      break;
  }
  return FirstOf([] { return ShellFolder(kCsidlProgramFilesCommon); }, [] { return KnownFolder(kProgramFilesCommon); },
                 [] { return VersionValue(L"CommonFilesDir"); },
                 [] { return Joined(ProgramFilesFolder(FolderKind::kNative), L"Common Files"); });
}

std::wstring AllUsersAppDataFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonAppData); }, [] { return AllUsersShellValue(L"Common AppData"); },
                 [] { return CommonFilesFolder(FolderKind::kNative); });
}

std::wstring UserAppDataFolder() {
  // Ends at the same Common Files folder as AllUsersAppDataFolder, so on that fallback a user's
  // data and the shared data have one parent.
  return FirstOf([] { return ShellFolder(kCsidlAppData); }, [] { return UserShellValue(L"AppData"); },
                 [] { return CommonFilesFolder(FolderKind::kNative); });
}

// One source and no fallback: callers must be ready for an empty string. The path also skips the
// backslash removal that FirstOf does.
std::wstring UserLocalAppDataFolder() { return ShellFolder(kCsidlLocalAppData); }

std::wstring UserProfileFolder() {
  // Can be empty too, when neither the shell nor the environment knows the profile.
  return FirstOf([] { return ShellFolder(kCsidlProfile); }, [] { return EnvironmentValue(L"USERPROFILE"); });
}

std::wstring AllUsersDesktopFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonDesktopDirectory); },
                 [] { return AllUsersShellValue(L"Common Desktop"); }, [] { return UserDesktopFolder(); });
}

std::wstring UserDesktopFolder() {
  // The last source is the Windows 9x layout, which keeps Desktop, Favorites and Start Menu inside
  // the Windows folder.
  return FirstOf([] { return ShellFolder(kCsidlDesktopDirectory); }, [] { return UserShellValue(L"Desktop"); },
                 [] { return Joined(WindowsFolder(), L"Desktop"); });
}

std::wstring AllUsersDocumentsFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonDocuments); },
                 [] { return AllUsersShellValue(L"Common Documents"); }, [] { return UserDocumentsFolder(); });
}

std::wstring UserDocumentsFolder() {
  return FirstOf([] { return ShellFolder(kCsidlPersonal); }, [] { return UserShellValue(L"Personal"); },
                 [] { return std::wstring(L"c:\\My Documents"); });
}

std::wstring AllUsersFavoritesFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonFavorites); },
                 [] { return AllUsersShellValue(L"Common Favorites"); }, [] { return UserFavoritesFolder(); });
}

std::wstring UserFavoritesFolder() {
  return FirstOf([] { return ShellFolder(kCsidlFavorites); }, [] { return UserShellValue(L"Favorites"); },
                 [] { return Joined(WindowsFolder(), L"Favorites"); });
}

std::wstring FontsFolder() {
  return FirstOf([] { return ShellFolder(kCsidlFonts); }, [] { return UserShellValue(L"Fonts"); },
                 [] { return Joined(WindowsFolder(), L"Fonts"); });
}

std::wstring AllUsersStartMenuFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonStartMenu); },
                 [] { return AllUsersShellValue(L"Common Start Menu"); },
                 [] {
                   // Common Startup normally ends in "Start Menu\Programs\Startup", so two levels
                   // up is the Start Menu. An empty value is passed on as it is, which lets the
                   // user's folder answer.
                   const std::wstring startup = AllUsersShellValue(L"Common Startup");
                   return startup.empty() ? startup : WithoutLastComponents(startup, 2);
                 },
                 [] { return UserStartMenuFolder(); });
}

std::wstring AllUsersProgramsFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonPrograms); }, [] { return AllUsersShellValue(L"Common Programs"); },
                 [] {
                   // One level up is enough here: "Programs\Startup" leads to "Programs".
                   const std::wstring startup = AllUsersShellValue(L"Common Startup");
                   return startup.empty() ? startup : WithoutLastComponents(startup, 1);
                 },
                 [] { return UserProgramsFolder(); });
}

std::wstring UserProgramsFolder() {
  return FirstOf([] { return ShellFolder(kCsidlPrograms); }, [] { return UserShellValue(L"Programs"); },
                 [] { return Joined(UserStartMenuFolder(), L"Programs"); });
}

std::wstring UserStartMenuFolder() {
  return FirstOf([] { return ShellFolder(kCsidlStartMenu); }, [] { return UserShellValue(L"Start Menu"); },
                 [] { return Joined(WindowsFolder(), L"Start Menu"); });
}

std::wstring AllUsersStartupFolder() {
  return FirstOf([] { return ShellFolder(kCsidlCommonStartup); }, [] { return AllUsersShellValue(L"Common Startup"); },
                 [] { return UserStartupFolder(); });
}

std::wstring UserStartupFolder() {
  // The fallbacks build on one another: if shell and registry give nothing and Windows is in
  // C:\Windows, the result is "C:\Windows\Start Menu\Programs\StartUp".
  return FirstOf([] { return ShellFolder(kCsidlStartup); }, [] { return UserShellValue(L"Startup"); },
                 [] { return Joined(UserProgramsFolder(), L"StartUp"); });
}

std::wstring SystemFolder() {
  wchar_t buf[kPathChars];
  const UINT n = GetSystemDirectoryW(buf, kPathChars);
  // A result of kPathChars or more is the size needed, with no usable path in the buffer, so it is
  // treated like a failure.
  if (n > 0 && n < kPathChars) return WithoutTrailingBackslash(std::wstring(buf, n));
  // The NT line keeps its system files in System32, Windows 9x in System.
  const bool nt_line = qx::OsVersion().platform == VER_PLATFORM_WIN32_NT;
  return Joined(WindowsFolder(), nt_line ? L"System32" : L"System");
}

std::wstring WindowsFolder() {
  wchar_t buf[kPathChars];
  const UINT n = GetWindowsDirectoryW(buf, kPathChars);
  // An empty result spreads: Joined hands it on, so the folders that have this one as their last
  // source come out empty as well.
  return n > 0 && n < kPathChars ? WithoutTrailingBackslash(std::wstring(buf, n)) : std::wstring();
}

std::wstring TemporaryFolder() {
  // Asked once and then kept, so callers share one folder even if the environment changes during
  // the run.
  static const std::wstring folder = WithoutTrailingBackslash(qx::TempFolder());
  return folder;
}

std::wstring DriverSearchFolder() {
  std::wstring value = VersionValue(L"DevicePath");
  // DevicePath may list several folders; only the first is used. "%SystemRoot%\inf;D:\Drivers" is
  // cut to "%SystemRoot%\inf" and, with Windows in C:\Windows, becomes "C:\Windows\inf".
  const size_t semicolon = value.find(L';');
  if (semicolon != std::wstring::npos) value.resize(semicolon);
  // Only this variable is filled in; another one in the value would stay as text.
  ReplaceIgnoringCase(value, L"%SystemRoot%", EnvironmentValue(L"SystemRoot"));
  value = WithoutTrailingBackslash(value);
  return value.empty() ? Joined(WindowsFolder(), L"INF") : value;
}

std::wstring MediaFolder() {
  return FirstOf([] { return VersionValue(L"MediaPath"); }, [] { return Joined(WindowsFolder(), L"Media"); });
}

std::wstring WebServerRoot() {
  qx::RegistryKey reg;
  std::string root;
  if (reg.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\INetStp", qx::kRegOpenOnly | qx::kRegNoPush, KEY_READ) !=
      qx::kRegOpenFailed) {
    root = reg.ReadString(std::string_view("PathWWWRoot"), std::string_view());
  }
  if (!root.empty()) {
    char expanded[32000];
    const DWORD n = ExpandEnvironmentStringsA(root.c_str(), expanded, sizeof expanded);
    // The count includes the terminator, hence n - 1. When expansion fails or does not fit, the
    // text is used unexpanded.
    if (n > 0 && n <= sizeof expanded) root.assign(expanded, n - 1);
    // The first call measures and the second converts; the length is passed explicitly, so no
    // terminator ends up in `wide`.
    std::wstring wide(size_t(MultiByteToWideChar(CP_ACP, 0, root.data(), int(root.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, root.data(), int(root.size()), wide.data(), int(wide.size()));
    wide = WithoutTrailingBackslash(wide);
    if (!wide.empty()) return wide;
  }
  // Reached when the key cannot be opened and when its value is empty.
  return L"c:\\Inetpub\\wwwroot";
}

std::wstring InetpubFolder() {
  std::wstring root = WebServerRoot();
  // With the default root this gives "c:\Inetpub".
  qx::ParentFolder(root);
  return WithoutTrailingBackslash(root);
}

wchar_t BootDriveLetter() {
  const std::wstring dir =
      RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Setup", L"BootDir");
  // The letter test must come before the mask, which is right for ASCII letters only: 'c' is 0x63,
  // and clearing 0x20 gives 0x43, 'C'. A path without a drive, such as a network path, falls
  // through to 'C'.
  if (dir.size() >= 2 && dir[1] == L':' && ((dir[0] >= L'a' && dir[0] <= L'z') || (dir[0] >= L'A' && dir[0] <= L'Z')))
    return wchar_t(dir[0] & ~0x20);
  return L'C';
}

std::wstring DesktopShortcutsFolder(int shortcut_mode, const std::wstring& desktop_folder) {
  // Only mode 1 selects the shared desktop; every other value means the user's own. An empty
  // `desktop_folder` puts the shortcuts on the desktop itself.
  const std::wstring desktop = shortcut_mode == 1 ? AllUsersDesktopFolder() : UserDesktopFolder();
  return desktop_folder.empty() ? desktop : qx::JoinPath(desktop, desktop_folder);
}

}  // namespace tess
