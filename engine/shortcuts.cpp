/*
 * Writes the installation's shortcut files and records for the uninstaller those it has to remove.
 * CreateShortcuts gathers the configured, listed and product-made requests; each is prepared once
 * and then written to every place its entry names. The root shortcut and the taskbar pin follow
 * with checks of their own. Every link goes through CreateLink, which leaves its failure reason in
 * the thread's last error, so callers must read it before making another call. COM has to be
 * initialised on the calling thread beforehand.
 */
#include "engine/shortcuts.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "engine/install_lists.h"
#include "format/product_flags.h"
#include "format/string_ids.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/install_folders.h"
#include "run/progress.h"
#include "run/run_state.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

namespace tess {
namespace {

// The size test has to come first: for a text shorter than the ending the subtraction would wrap
// around and substr would throw.
bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() && qx::EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Both kinds of slash separate. A path without one is returned whole, and one that ends in a slash
// gives an empty name.
std::wstring FileNamePart(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

std::wstring FolderOf(std::wstring path) {
  qx::ParentFolder(path);
  return path;
}

// A command's first token (quoted or up to the first blank) and the rest, trimmed.
void SplitCommand(std::wstring_view command, std::wstring& program, std::wstring& rest) {
  command = qx::TrimBlanks(command);
  size_t end;
  if (!command.empty() && command.front() == L'"') {
    const size_t close = command.find(L'"', 1);
    // For "C:\My App\a.exe" -x the closing quote is at 16, so 15 characters from 1 are the program
    // and the rest starts at 17. An unclosed quote makes everything after it the program.
    program = std::wstring(command.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
    end = close == std::wstring_view::npos ? command.size() : close + 1;
  } else {
    end = command.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = command.size();
    program = std::wstring(command.substr(0, end));
  }
  // This is written last and through a temporary string: PrepareShortcut passes the string that
  // the command view looks into as rest, and changing it earlier would spoil the view.
  rest = std::wstring(qx::TrimBlanks(command.substr(end)));
}

// A result that wraps a system error is reduced to that error's number, so 0x80070005 becomes 5,
// access denied. Results of other facilities are kept whole.
void SetLastErrorFromResult(HRESULT hr) {
  SetLastError(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? DWORD(HRESULT_CODE(hr)) : DWORD(hr));
}

// "%s %s\r\n%s\r\n\r\n": string 31, the path, the system's reason.
void ReportFailure(const std::wstring& path, DWORD error) {
  ErrorLog() += qx::ToAnsi(GetString(tformat::kStrCannotWrite) + L" " + path + L"\r\n" + qx::SystemErrorText(error) +
                           L"\r\n\r\n");
}

bool Verbose() { return (Config().ProductFlagsLow & tformat::kLowLogEveryFile) != 0; }

void ShowLinkStatus(const std::wstring& path) {
  if (!(Config().ProductFlagsHigh & tformat::kHighQuietStatus)) ShowStatus(path);
}

bool AllUsers() { return Config().ShortcutMode == 1; }

// The user's folder is passed as a function so that it is looked up only when the system gives no
// folder for all users.
std::wstring OrUserFolder(std::wstring all_users, std::wstring (*user)()) {
  return all_users.empty() ? user() : all_users;
}

std::wstring DesktopFolder() { return AllUsers() ? OrUserFolder(AllUsersDesktopFolder(), UserDesktopFolder) : UserDesktopFolder(); }
std::wstring ProgramsFolder() { return AllUsers() ? AllUsersProgramsFolder() : UserProgramsFolder(); }
std::wstring StartupFolder() { return AllUsers() ? OrUserFolder(AllUsersStartupFolder(), UserStartupFolder) : UserStartupFolder(); }

// The product's folder in the start menu: the one chosen in the run, else the configured one.
std::wstring ProductStartMenuFolder() {
  const std::wstring& chosen = Folders().start_menu_folder;
  // Placeholders are replaced in the configured name only; a name chosen in the run is taken as it
  // is.
  const std::wstring name = chosen.empty() ? ReplaceProductPlaceholders(Wide(Config().ProductStartMenu)) : chosen;
  return qx::JoinPath(ProgramsFolder(), name);
}

// The product's folder on the desktop, made once per run with its Desktop.ini and icon.
class DesktopFolderMaker {
 public:
  // False when the folder could not be created (reported once).
  bool Ensure(const std::wstring& folder) {
    // Later calls get the first call's result without new work, so several shortcuts in the folder
    // cause one attempt and at most one error report.
    if (tried_) return made_;
    tried_ = true;
    if (!qx::CreateFolderChain(folder)) {
      const DWORD error = GetLastError();
      ErrorLog() += qx::ToAnsi(L"Failed to create directory " + folder + L": " + qx::SystemErrorText(error) + L"\r\n\r\n");
      return false;
    }
    made_ = true;
    const std::wstring ini = qx::JoinPath(folder, L"Desktop.ini");
    // Both entries are recorded before the icon is handled, so they are also there when the
    // function returns early below.
    AddRemovalEntry(std::wstring_view(ini), kRemoveFile);
    AddRemovalEntry(std::wstring_view(folder), kRemoveFolder);
    if (Config().DesktopFolderIcon.empty()) return true;
    const std::wstring icon = qx::JoinPath(Folders().uninstall_dir, L"Desktop Icon.ico");
    if (!qx::CreateFolderChain(Folders().uninstall_dir) || qx::WriteWholeFile(icon, Config().DesktopFolderIcon) != 0) {
      ErrorLog() += qx::ToAnsi(L"Failed to create Desktop shortcut folder icon \"" + icon + L"\"\r\n");
      // A missing icon does not cost the shortcuts their folder, so this still counts as success.
      return true;
    }
    WritePrivateProfileStringW(L".ShellClassInfo", L"IconFile", icon.c_str(), ini.c_str());
    WritePrivateProfileStringW(L".ShellClassInfo", L"IconIndex", L"0", ini.c_str());
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());  // flushes the profile cache
    AddRemovalEntry(std::wstring_view(icon), kRemoveFile);
    const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    // Explorer reads Desktop.ini only in a folder marked system or read-only. The other attributes
    // are kept, and the failure value, which has all bits set, must not be written back.
    if (folder_attributes != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesW(folder.c_str(), folder_attributes | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return true;
  }

 private:
  bool tried_ = false;
  // True as soon as the folder exists, whatever happens to its icon.
  bool made_ = false;
};

// Bad input that does not stop the shortcut: a target that is not there (the
// uninstaller and Install.log are written after the shortcuts), an
// icon index the icon file does not have (the target's own icon is used).
void CheckLinkContent(LinkContent& content, bool target_written_later) {
  if (!target_written_later && GetFileAttributesW(content.target.c_str()) == INVALID_FILE_ATTRIBUTES)
    LogWide(L"Shortcut target not found: " + content.target + L"\r\n");
  // A negative index names an icon by its resource id, not by its position, so it cannot be
  // compared with a count.
  if (content.icon.empty() || content.icon_index < 0) return;
  // With index -1 and no output arrays the call returns the number of icons. A file with 3 icons
  // has indexes 0 to 2, so an index of 3 is replaced.
  const UINT icons = ExtractIconExW(content.icon.c_str(), -1, nullptr, nullptr, 0);
  if (UINT(content.icon_index) < icons) return;
  LogWide(L"Shortcut icon index " + std::to_wstring(content.icon_index) + L" is out of range for " + content.icon +
          L" (" + std::to_wstring(icons) + L" icons); the target's icon is used\r\n");
  content.icon.clear();
  content.icon_index = 0;
}

// One link of a request; true when it was written.
bool MakeLink(const std::wstring& path, const LinkContent& content, uint32_t show_flags, bool uninstaller) {
  ShowLinkStatus(path);
  if (CreateLink(path, content, show_flags)) return true;
  const DWORD error = GetLastError();
  // Failed links to the uninstaller stay out of the error log; the caller merely gets false.
  if (!uninstaller) ReportFailure(path, error);
  return false;
}

void LogMade(const wchar_t* what, const std::wstring& name, const std::wstring& path) {
  if (Verbose()) LogConcatWide({what, L"(", name, L") >>> ", path, L"\r\n"});
}

// The folder is recorded as well where the link may have brought it into being, because CreateLink
// makes missing folders.
void AddLinkRemoval(const std::wstring& path, bool with_folder) {
  AddRemovalEntry(std::wstring_view(path), kRemoveFile);
  if (with_folder) AddRemovalEntry(std::wstring_view(FolderOf(path)), kRemoveFolder);
}

void CreateRequestedShortcuts(const ShortcutRequest& request, DesktopFolderMaker& desktop_folder) {
  const tformat::ShortcutEntry& entry = request.entry;
  // Name and content are worked out once and shared by the up to four links below. Each place is
  // tried independently, so a failure in one does not stop the others.
  PreparedShortcut prepared = PrepareShortcut(request, Folders());
  CheckLinkContent(prepared.content, request.target_written_later);
  const std::wstring& name = prepared.name;
  const uint32_t flags = LinkShowFlags(entry.Show, Config().ShortcutMode);
  const bool removal = !entry.NoRemoval;
  // A name such as Tools\Editor puts the link in a subfolder, which then needs its own removal
  // entry.
  const bool nested = name.find(L'\\') != std::wstring::npos;

  if (entry.Desktop) {
    // Desktop shortcuts never carry a minimized or maximized window.
    const uint32_t desktop_flags = flags & kLinkAllUsers;
    const bool in_folder = !Config().DesktopFolder.empty();
    const std::wstring folder = in_folder ? DesktopShortcutsPath() : DesktopFolder();
    // When the product's desktop folder could not be made, only the desktop link is dropped.
    if (!in_folder || desktop_folder.Ensure(folder)) {
      const std::wstring path = LinkFilePath(qx::JoinPath(folder, name));
      if (MakeLink(path, prepared.content, desktop_flags, request.uninstaller)) {
        LogMade(in_folder ? L"Desktop Folder Shortcut" : L"Desktop Shortcut", name, path);
        if (removal) AddLinkRemoval(path, nested);
      }
    }
  }
  if (entry.StartMenu) {
    const std::wstring path = LinkFilePath(qx::JoinPath(ProductStartMenuFolder(), name));
    if (MakeLink(path, prepared.content, flags, request.uninstaller)) {
      LogMade(L"Start Menu Shortcut", name, path);
      if (removal) AddLinkRemoval(path, nested);
    }
  }
  if (entry.Startup) {
    const std::wstring path = LinkFilePath(qx::JoinPath(StartupFolder(), name));
    if (MakeLink(path, prepared.content, flags, request.uninstaller)) {
      LogMade(L"Startup Shortcut", name, path);
      // The startup folder belongs to the system or the user, so no folder is recorded here even
      // for a nested name.
      if (removal) AddLinkRemoval(path, false);
    }
  }
  if (!entry.Folder.empty()) {
    std::wstring folder = qx::FromNarrowPath(entry.Folder);
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    ExpandVariables(folder, Folders());
    const std::wstring path = LinkFilePath(qx::JoinPath(folder, name));
    if (MakeLink(path, prepared.content, flags, request.uninstaller)) {
      LogMade(L"Shortcut", name, path);
      if (removal) AddLinkRemoval(path, true);
    }
  }
}

void CreateRootShortcut() {
  const FolderValues& folders = Folders();
  if (!folders.removable_media || Config().RootShortcutTarget.empty()) return;
  const std::wstring& dir = folders.install_dir;
  // Only a folder with a drive letter has a root to put the link in; a network path such as
  // \\server\share ends here.
  if (dir.size() < 2 || dir[1] != L':') return;
  const std::wstring name = ExpandedVariables(ReplaceProductPlaceholders(Wide(Config().RootShortcutName)), folders);
  LinkContent content;
  SplitCommand(ExpandedVariables(Wide(Config().RootShortcutTarget), folders), content.target, content.arguments);
  content.working_folder = LinkWorkingFolder(dir);
  // Only the drive letter is used: E:\App with the name Start gives E:\Start.lnk.
  const std::wstring path = std::wstring{dir[0], L':', L'\\'} + name + L".lnk";
  if (!MakeLink(path, content, 0, false)) return;
  LogMade(L"Root Shortcut", name, path);
  AddRemovalEntry(std::wstring_view(path), kRemoveFile);
}

void PinToTaskbar() {
  const FolderValues& folders = Folders();
  if (Config().PinTarget.empty() || !TaskbarPinApplies(qx::OsVersion(), folders.removable_media)) return;
  LinkContent content;
  SplitCommand(ExpandedVariables(Wide(Config().PinTarget), folders), content.target, content.arguments);
  std::wstring name = ExpandedVariables(ReplaceProductPlaceholders(Wide(Config().PinName)), folders);
  if (name.empty()) name = Wide(Config().DisplayName);
  // The shell pins an existing link file, so one is written to the temporary folder first and
  // deleted again on both ways out below.
  const std::wstring path = LinkFilePath(qx::JoinPath(TemporaryFolder(), name));
  if (!CreateLink(path, content, 0)) {
    ReportFailure(path, GetLastError());
    return;
  }
  // Wine's shell knows no pin verb and opens the link instead, which would
  // start the product in the middle of its installation.
  if (qx::RunsUnderWine()) {
    LogConcatWide({L"Pin to taskbar(", content.target, L"): skipped, the system has no taskbar pinning\r\n"});
    DeleteFileW(path.c_str());
    return;
  }
  const INT_PTR result = INT_PTR(ShellExecuteW(nullptr, L"taskbarpin", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Read at once, because the log call that follows could change the last error. ShellExecute
  // reports success with a value above 32.
  const DWORD error = GetLastError();
  const bool pinned = result > 32;
  LogConcatWide({L"Pin to taskbar(", content.target, L"): ", pinned ? L"OK" : L"FAIL", L"\r\n"});
  if (!pinned) LogWide(qx::SystemErrorText(error) + L"\r\n");
  DeleteFileW(path.c_str());
  // The shell keeps its own copy of a pinned link in this folder, and it is that copy the
  // uninstaller has to remove.
  const std::wstring pinned_copy =
      qx::JoinPath(UserAppDataFolder(), L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\" + name + L".lnk");
  AddRemovalEntry(std::wstring_view(pinned_copy), kRemoveFile);
}

}  // namespace

// Show values other than 1 and 2 mean a normal window. With show 2 and mode 1 the result combines
// the all-users and maximized flags.
uint32_t LinkShowFlags(uint8_t show, int shortcut_mode) {
  uint32_t flags = shortcut_mode == 1 ? kLinkAllUsers : 0;
  if (show == 1) flags |= kLinkMinimized;
  if (show == 2) flags |= kLinkMaximized;
  return flags;
}

int LinkShowCommand(uint32_t show_flags) {
  // Minimized is tested first and wins if both flags are set.
  if (show_flags & kLinkMinimized) return SW_SHOWMINNOACTIVE;
  if (show_flags & kLinkMaximized) return SW_SHOWMAXIMIZED;
  return SW_SHOWNORMAL;
}

// Applying this twice changes nothing, which matters because CreateLink applies it again to paths
// its callers have already completed. An ending in capitals counts too.
std::wstring LinkFilePath(std::wstring_view path) {
  std::wstring result(path);
  if (!EndsWithIgnoringCase(result, L".lnk")) result += L".lnk";
  return result;
}

std::wstring LinkWorkingFolder(std::wstring_view folder) {
  std::wstring result(qx::TrimBlanks(folder));
  if (!result.empty() && result.back() == L'\\') result.pop_back();
  if (result.size() == 2 && result[1] == L':') result += L'\\';
  return result;
}

IconLocation SplitIconLocation(std::wstring_view text) {
  IconLocation icon{std::wstring(text), 0};
  const size_t comma = text.find_last_of(L',');
  if (comma == std::wstring_view::npos) return icon;
  std::wstring_view number = qx::TrimBlanks(text.substr(comma + 1));
  const bool negative = !number.empty() && number.front() == L'-';
  if (negative) number.remove_prefix(1);
  // At most nine digits are accepted, since 999999999 still fits an int and the loop below has no
  // overflow check. Every refused text is returned unsplit.
  if (number.empty() || number.size() > 9 || number.find_first_not_of(L"0123456789") != std::wstring_view::npos) return icon;
  int value = 0;
  for (wchar_t c : number) value = value * 10 + (c - L'0');
  icon.path = std::wstring(qx::TrimBlanks(text.substr(0, comma)));
  icon.index = negative ? -value : value;
  return icon;
}

bool CreateLink(std::wstring_view path, const LinkContent& content, uint32_t show_flags) {
  if (path.empty()) {
    // Callers turn the last error into the reported reason, so an empty path has to set one as
    // well.
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  qx::ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
  if (FAILED(hr)) {
    SetLastErrorFromResult(hr);
    return false;
  }
  link->SetPath(content.target.c_str());
  // Without an icon of its own the link shows the target's first one.
  if (content.icon.empty()) link->SetIconLocation(content.target.c_str(), 0);
  else link->SetIconLocation(content.icon.c_str(), content.icon_index);
  if (!content.arguments.empty()) link->SetArguments(content.arguments.c_str());
  if (show_flags & (kLinkMinimized | kLinkMaximized)) link->SetShowCmd(LinkShowCommand(show_flags));
  const std::wstring working = LinkWorkingFolder(content.working_folder);
  if (!working.empty()) link->SetWorkingDirectory(working.c_str());

  qx::ComPtr<IPersistFile> file;
  hr = link->QueryInterface(IID_IPersistFile, file.put_void());
  if (FAILED(hr)) {
    SetLastErrorFromResult(hr);
    return false;
  }
  const std::wstring target = LinkFilePath(path);
  const std::wstring folder = FolderOf(target);
  // The link's folder is made when it is missing, since saving does not create it. A path without
  // a folder part skips this.
  if (!folder.empty() && !qx::FolderExists(folder) && !qx::CreateFolderChain(folder)) return false;
  hr = file->Save(target.c_str(), TRUE);
  if (FAILED(hr)) {
    SetLastErrorFromResult(hr);
    return false;
  }
  return true;
}

PreparedShortcut PrepareShortcut(const ShortcutRequest& request, const FolderValues& folders) {
  const tformat::ShortcutEntry& entry = request.entry;
  PreparedShortcut prepared;
  LinkContent& c = prepared.content;
  c.target = Wide(entry.Target);
  // Arguments are expanded before the test for the leading tilde, so the program inside the quotes
  // may come from a variable. For ~"C:\App\a.exe" /q the target becomes C:\App\a.exe and the
  // arguments /q, replacing the entry's own target.
  c.arguments = ExpandedVariables(Wide(entry.Arguments), folders);
  // "~\"program\" options": the program is the target, the options its arguments.
  if (c.arguments.starts_with(L"~\"")) SplitCommand(std::wstring_view(c.arguments).substr(1), c.target, c.arguments);

  if (!entry.Icon.empty()) {
    IconLocation icon = SplitIconLocation(ExpandedVariables(qx::FromNarrowPath(entry.Icon), folders));
    // A relative icon path is taken from the uninstall folder, whereas a relative target is taken
    // from the installation folder.
    qx::ResolvePath(icon.path, folders.uninstall_dir);
    c.icon = icon.path;
    c.icon_index = icon.index;
  }
  c.working_folder = std::wstring(qx::TrimBlanks(ExpandedVariables(qx::FromNarrowPath(entry.WorkingFolder), folders)));
  // A working folder that is empty or does not exist at this moment is replaced by the
  // installation folder.
  if (c.working_folder.empty() || !qx::FolderExists(c.working_folder)) c.working_folder = folders.install_dir;

  if (request.expand_target) ExpandVariables(c.target, folders);
  // A colon marks a path with a drive, or an address with a scheme, and such a target is left
  // alone. One like bin\a.exe is placed under the installation folder. Expansion has to come
  // first, as a variable may supply the drive.
  if (c.target.find(L':') == std::wstring::npos) qx::ResolvePath(c.target, folders.install_dir);

  prepared.name = ReplaceProductPlaceholders(Wide(entry.Name));
  // The substitute name is built from the target's file name, so this step must follow all changes
  // to the target.
  if (prepared.name.empty())
    prepared.name = FormatProductText(GetString(tformat::kStrShortcutWithoutName), {FileNamePart(c.target)});
  return prepared;
}

std::vector<ShortcutRequest> ProductShortcutRequests(bool uninstall_support, const FolderValues& folders) {
  std::vector<ShortcutRequest> requests;
  const tformat::InstallerConfig& config = Config();
  if (uninstall_support) {
    std::wstring file = qx::FromNarrowPath(config.UninstallerName);
    if (file.empty()) file = L"uninstall.exe";
    // An empty uninstall key falls back to the display name: with the name Foo the argument
    // becomes /u:"Foo".
    const std::u16string& key = config.UninstallKey.empty() ? config.DisplayName : config.UninstallKey;
    ShortcutRequest base;
    base.uninstaller = true;
    base.target_written_later = true;
    base.entry.FromConfiguration = false;
    base.entry.Target = U16(qx::JoinPath(folders.uninstall_dir, file));
    base.entry.Arguments = u"/u:\"" + key + u"\"";
    base.entry.Name = U16(GetString(tformat::kStrUninstallerShortcut));
    if (!config.UninstallerIcon.empty())
      base.entry.Icon = qx::ToNarrowPath(qx::JoinPath(folders.uninstall_dir, L"uninstall.ico"));
    // Each call copies the common part and fills in one place, so the three flags below yield up
    // to three separate requests.
    const auto add = [&](uint8_t desktop, uint8_t start_menu, const std::wstring& folder) {
      ShortcutRequest r = base;
      r.entry.Desktop = desktop;
      r.entry.StartMenu = start_menu;
      r.entry.Folder = qx::ToNarrowPath(folder);
      requests.push_back(std::move(r));
    };
    if (config.ProductFlagsLow & tformat::kLowUninstallerStartMenuShortcut) add(0, 1, {});
    if (config.ProductFlagsHigh & tformat::kHighUninstallerDesktopShortcut) add(1, 0, {});
    if (config.ProductFlagsHigh & tformat::kHighUninstallerShortcutInUninstallFolder) add(0, 0, folders.uninstall_dir);
  }
  // The log shortcut does not depend on uninstall support and can be the only request returned.
  if (config.ProductFlagsHigh & tformat::kHighLogShortcut) {
    ShortcutRequest log;
    log.target_written_later = true;
    log.entry.FromConfiguration = false;
    log.entry.StartMenu = 1;
    log.entry.Target = U16(qx::JoinPath(folders.uninstall_dir, L"Install.log"));
    log.entry.Name = U16(GetString(tformat::kStrLogShortcut));
    requests.push_back(std::move(log));
  }
  return requests;
}

bool TaskbarPinApplies(const qx::OsVersionRecord& os, bool removable_media) {
  if (removable_media) return false;
  // Versions from 6.1 up to, but not including, 10 qualify: 6.0 and 10.0 are refused, 6.1 and 6.3
  // pass.
  const bool from_seven = os.major > 6 || (os.major == 6 && os.minor >= 1);
  return from_seven && os.major < 10;
}

void CreateShortcuts() {
  const bool removable = Folders().removable_media;
  std::vector<ShortcutRequest> requests;
  // The flag matters only on removable media, and there it drops the configured, listed and
  // product-made shortcuts alike.
  if (!(removable && (Payload().product_flags2 & tformat::kFlags2NoShortcutsOnRemovableMedia))) {
    for (const tformat::ShortcutEntry& e : Config().Shortcuts) requests.push_back({e, true, false});
    for (const tformat::ShortcutEntry& e : Lists().shortcuts) requests.push_back({e, false, false});
    if (!requests.empty() || UninstallSupport() || (Config().ProductFlagsHigh & tformat::kHighLogShortcut)) {
      for (ShortcutRequest& r : ProductShortcutRequests(UninstallSupport(), Folders())) requests.push_back(std::move(r));
    }
  }
  if (!requests.empty()) {
    if (Verbose()) LogText("\r\n");
    // One maker serves all requests, so the desktop folder is prepared by the first that needs it
    // and not at all if none does.
    DesktopFolderMaker desktop_folder;
    for (const ShortcutRequest& r : requests) CreateRequestedShortcuts(r, desktop_folder);
  }
  // These two run even when there are no requests, as each decides for itself whether it applies.
  // The root shortcut is for removable media, the pin for everything else.
  CreateRootShortcut();
  PinToTaskbar();
}

}  // namespace tess
