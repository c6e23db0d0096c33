// The special folders of the running system. Each lookup tries its sources in
// order (shell folder by CSIDL, known folder, the "Shell Folders" and version
// values of the registry, environment variables, fixed fallbacks) and takes the
// first non-empty path. Results carry no trailing backslash except a drive root;
// every call looks the folder up anew, except the temporary folder.
#pragma once

#include <string>

namespace tess {

// 32-bit: the WOW64 folder ("Program Files (x86)" on 64-bit systems);
// 64-bit: the 64-bit folder; native: what the system reports for this process.
enum class FolderKind { k32Bit, k64Bit, kNative };

std::wstring ProgramFilesFolder(FolderKind kind);
std::wstring CommonFilesFolder(FolderKind kind);

std::wstring AllUsersAppDataFolder();
std::wstring UserAppDataFolder();
std::wstring UserLocalAppDataFolder();
std::wstring UserProfileFolder();
std::wstring AllUsersDesktopFolder();
std::wstring UserDesktopFolder();
std::wstring AllUsersDocumentsFolder();
std::wstring UserDocumentsFolder();
std::wstring AllUsersFavoritesFolder();
std::wstring UserFavoritesFolder();
std::wstring FontsFolder();
std::wstring AllUsersStartMenuFolder();
std::wstring AllUsersProgramsFolder();
std::wstring UserProgramsFolder();
std::wstring UserStartMenuFolder();
std::wstring AllUsersStartupFolder();
std::wstring UserStartupFolder();

std::wstring SystemFolder();
std::wstring WindowsFolder();
std::wstring TemporaryFolder();  // computed once per process
std::wstring DriverSearchFolder();
std::wstring MediaFolder();
std::wstring WebServerRoot();
std::wstring InetpubFolder();  // the web-server root's parent

// The boot drive's letter in upper case; 'C' when the system does not say.
wchar_t BootDriveLetter();

// The desktop folder for shortcuts: the all-users desktop when `shortcut_mode`
// is 1, else the user's, joined with `desktop_folder`.
std::wstring DesktopShortcutsFolder(int shortcut_mode, const std::wstring& desktop_folder);

// "c:\dir\" -> "c:\dir"; a drive root of three characters keeps its backslash.
std::wstring WithoutTrailingBackslash(std::wstring path);

}  // namespace tess
