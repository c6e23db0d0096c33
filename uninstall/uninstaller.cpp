/*
 * Carries an uninstallation from the product's Uninstall key to an exit code. RunUninstaller fills
 * one UninstallRun from the registry, loads the uninstall data file, puts its questions and then
 * walks a constant table of steps that all receive that same run. Steps pass results forward
 * through it and through the loaded uninstall data, so the order of the table is part of the
 * logic. The error log decides the end: while it is empty, the data file and the key are deleted
 * and the self-removal starts; otherwise the key stays, so that the removal can be started again.
 */
#include "uninstall/uninstaller.h"

#include "corelib/code_page.h"
#include "corelib/file_error.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/message_pump.h"
#include "corelib/path.h"
#include "corelib/privileges.h"
#include "corelib/system_info.h"
#include "corelib/unelevated_launch.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "notify/product_notifications.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "payload/string_table.h"
#include "payload/text_format.h"
#include "run/background_window.h"
#include "run/batch_runner.h"
#include "run/close_rules.h"
#include "run/dialog_owner.h"
#include "run/exit_procedures.h"
#include "run/install_folders.h"
#include "run/message_boxes.h"
#include "run/progress.h"
#include "run/restart_operations.h"
#include "run/run_settings.h"
#include "run/running_log.h"
#include "uninstall/conditional_deletion.h"
#include "uninstall/removal_scope.h"
#include "uninstall/remove_associations.h"
#include "uninstall/remove_firewall.h"
#include "uninstall/remove_fonts.h"
#include "uninstall/remove_listed_items.h"
#include "uninstall/remove_packages.h"
#include "uninstall/remove_path_entry.h"
#include "uninstall/remove_product_registry.h"
#include "uninstall/remove_shared_files.h"
#include "uninstall/restart_decision.h"
#include "uninstall/self_removal.h"
#include "uninstall/support_link.h"
#include "uninstall/support_offer_dialog.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/uninstall_progress_window.h"

#include "corelib/process.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

namespace tess {
namespace {

constexpr int kMostFolderLevels = 50;
constexpr int kMostStartMenuLevels = 20;
constexpr DWORD kPauseMs = 700;
// Windows records this reason with the restart; the planned flag keeps it from being logged as an
// unexpected shutdown.
constexpr DWORD kRestartReason = SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                 SHTDN_REASON_FLAG_PLANNED;

UninstallRun& Run() {
  static UninstallRun run;
  return run;
}

// Holds a default scope until RunUninstaller assigns one built from the checked installation
// folder. The steps test paths against it, so the assignment must come before the first of them.
RemovalScope& Scope() {
  static RemovalScope scope;
  return scope;
}

// Error boxes: caption "Error", nothing for an empty text, and in automatic
// mode only when the product asks for them.
void ErrorBox(const std::wstring& text) {
  // Standard error gets the text even when the box is suppressed, so an automatic run still leaves
  // a reason.
  WriteToStandardError(text);
  if (text.empty()) return;
  // Until ReadProductValues has run, word2 is zero, so a refusal from LocateProduct shows no box
  // in automatic mode whatever the product asks for.
  if (Settings().automatic_mode && !(Run().word2 & kUninstallErrorBoxesInAutomatic)) return;
  MessageBoxW(DialogOwner(), text.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Serves window messages for `ms`, not in automatic mode.
void Pause(DWORD ms) {
  if (Settings().automatic_mode) return;
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms.
  while (GetTickCount() - start < ms) {
    qx::PumpPendingMessages();
    Sleep(50);
  }
}

std::wstring Text(tformat::StringId id) { return GetString(id); }

std::wstring WideValue(const UninstallRun& run, const wchar_t* name, std::wstring_view fallback = {}) {
  return run.key.ReadString(std::wstring_view(name), fallback);
}
std::string NarrowValue(const UninstallRun& run, const char* name) {
  return run.key.ReadString(std::string_view(name), std::string_view());
}
DWORD NumberValue(const UninstallRun& run, const wchar_t* name, DWORD fallback) {
  return run.key.ReadNumber(std::wstring_view(name), fallback);
}
// Real numbers are stored as text, such as "1.5". An empty result gives the fallback, but text
// that is not a number gives 0, as strtod does.
double RealValue(const UninstallRun& run, const wchar_t* name, double fallback) {
  const std::string text = NarrowValue(run, qx::ToAnsi(name).c_str());
  return text.empty() ? fallback : std::strtod(text.c_str(), nullptr);
}

// The settings the background window draws with, as the installation stored them.
void LoadBackgroundValues(const UninstallRun& run) {
  // Fills the shared configuration from the registry. The flag words, shortcut mode, desktop
  // folder and bitness are copied from the run, so ReadProductValues must have set them before it
  // calls this.
  tformat::InstallerConfig& c = MutableConfig();
  c.DisplayName = U16(run.display_name);
  c.DisplayTitle = U16(WideValue(run, L"DisplayTitle"));
  c.TitleSize = RealValue(run, L"TitleSize", 1.0);
  c.TitleColor = NumberValue(run, L"TitleColor", GetSysColor(COLOR_WINDOWTEXT));
  c.TitleShadow = uint8_t(NumberValue(run, L"TitleShadow", 1));
  c.TopColor = NumberValue(run, L"TopColor", GetSysColor(COLOR_WINDOW));
  // Without a MonoColor value the background counts as one colour: the bottom takes the top colour
  // and BottomColor is not read.
  const bool one_colour = NumberValue(run, L"MonoColor", 1) != 0;
  c.BottomColor = one_colour ? c.TopColor : NumberValue(run, L"BottomColor", 0);
  c.TitlePosition = uint8_t(NumberValue(run, L"TitlePosition", 0));
  c.TitleFont = NarrowValue(run, "TitleFont");
  c.TaskbarText = U16(WideValue(run, L"TaskbarText", L"Setup"));
  c.CopyrightText = U16(WideValue(run, L"CopyrightText"));
  c.CopyrightFont = NarrowValue(run, "CopyrightFont");
  c.CopyrightSize = RealValue(run, L"CopyrightSize", 0);
  // This colour is decimal text, unlike the title colour, which is a number value; empty text
  // gives 0, which is black.
  c.CopyrightColor = uint32_t(std::strtoul(NarrowValue(run, "CopyrightColor").c_str(), nullptr, 10));
  c.CopyrightPos = uint8_t(NumberValue(run, L"CopyrightPos", 0));
  c.DisplayVersion = NarrowValue(run, "DisplayVersion");
  c.UninstallSubdir = U16(WideValue(run, L"UninstallSubdir"));
  c.ShortcutMode = uint8_t(run.shortcut_mode);
  c.DesktopFolder = U16(run.desktop_folder);
  c.Bitness = run.product_64bit ? 1 : 0;
  c.ProductFlagsLow = run.word1;
  c.ProductFlagsHigh = run.word2;
  // The picture values are read only when the product has a background picture; otherwise the
  // configuration keeps what it held.
  if (run.word1 & kUninstallBackgroundPicture) {
    c.BitmapTPI = NumberValue(run, L"BitmapTPI", 0xFFFFFFFFu);
    c.StretchMode = NumberValue(run, L"StretchMode", 0);
    c.BitmapSize = NumberValue(run, L"BitmapSize", 0);
  }
}

void LoadWindowIcons(const UninstallRun& run) {
  const std::wstring icon = qx::JoinPath(run.uninstall_dir, L"uninstall.ico");
  if (!qx::FileExists(icon)) return;
  RunSettings& s = Settings();
  // Each size is loaded on its own, and one that fails keeps the icon already in the settings. The
  // handles stay with the settings and are not destroyed here.
  for (bool large : {true, false}) {
    HICON loaded = static_cast<HICON>(
        LoadImageW(nullptr, icon.c_str(), IMAGE_ICON, GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON),
                   GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON), LR_LOADFROMFILE));
    if (loaded) (large ? s.large_icon : s.small_icon) = loaded;
  }
}

// Steps 1 and 2: the key and the folders; a refusal's message otherwise.
std::optional<ExitCode> LocateProduct(UninstallRun& run) {
  run.key_path = std::wstring(kUninstallKeyRoot) + L"\\" + run.name;
  {
    // Opened only to tell a lack of rights from a missing product, which need different messages;
    // the key the run works with is opened separately below.
    qx::UniqueRegKey probe;
    // A name with a backslash would reach a key deeper than the product's own, so it is treated as
    // not installed without asking the registry.
    const LSTATUS status =
        run.name.find(L'\\') != std::wstring::npos
            ? LSTATUS(ERROR_FILE_NOT_FOUND)
            : RegOpenKeyExW(HKEY_LOCAL_MACHINE, run.key_path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            probe.put());
    if (status == ERROR_ACCESS_DENIED) {
      ErrorBox(L"Permission denied.  Please run the uninstaller with administrator rights.");
      return kExitRefused;
    }
    if (status != ERROR_SUCCESS) {
      ErrorBox(L"No product named '" + run.name + L"' is installed.");
      return kExitRefused;
    }
  }
  if (run.key.OpenKey(HKEY_LOCAL_MACHINE, run.key_path, qx::kRegOpenOnly,
                      KEY_READ | KEY_WRITE | KEY_WOW64_32KEY) == qx::kRegOpenFailed) {
    ErrorBox(L"Unable to access the uninstall information for:\r\n" + run.name +
             L"\r\n\r\nThe uninstallation cannot be performed.");
    return kExitRefused;
  }
  run.display_name = WideValue(run, L"DisplayName");
  if (run.display_name.empty()) run.display_name = run.name;
  run.install_dir = WithoutTrailingBackslash(WideValue(run, L"InstallLocation"));
  // The removal scope is built from this folder and the whole tree may be deleted, so it must be
  // absolute and lie below a root. For a bare drive the root length is not less than the path
  // length, and the run is refused.
  if (run.install_dir.empty() || !qx::IsAbsolutePath(run.install_dir) ||
      qx::PathRootLength(run.install_dir) >= run.install_dir.size()) {
    ErrorBox(L"The uninstall information for " + run.display_name +
             L" is corrupt.\r\n\r\nThe uninstallation cannot be performed.");
    return kExitRefused;
  }
  // An empty result means that the run may go on; the key stays open for the steps.
  return std::nullopt;
}

// Steps 3 and 4: flags, redirection and the stored settings.
void ReadProductValues(UninstallRun& run) {
  // Both words are stored as one decimal number: 4294967808 is 0x100000200, which gives word 1 =
  // 0x200 (automatic) and word 2 = 1. A missing value leaves all flags clear.
  const int64_t flags = std::strtoll(NarrowValue(run, "ProductFlags").c_str(), nullptr, 10);
  run.word1 = uint32_t(uint64_t(flags));
  run.word2 = uint32_t(uint64_t(flags) >> 32);
  run.word3 = uint32_t(std::strtoul(NarrowValue(run, "ProductFlags2").c_str(), nullptr, 10));
  // The flag can only switch automatic mode on; a mode already chosen stays. It is set before the
  // background window and the questions, which depend on the mode.
  if (run.word1 & kUninstallAutomatic) Settings().automatic_mode = true;
  run.product_64bit = NumberValue(run, L"Bitness", 0) == 1;
  // In a 32-bit process, Windows would otherwise redirect System32 paths to the 32-bit folder, and
  // the files of a 64-bit product would be missed. The saved state goes back to Windows after the
  // last step.
  if (run.product_64bit) {
    if (!qx::DisableFsRedirection(&run.redirection)) FatalMessage(L"Wow64DisableWow64FsRedirection() failed");
    run.redirection_off = true;
  }
  // Leading backslashes are stripped so that the folder is joined as a relative path: C:\App and
  // \Data give C:\App\Data.
  run.uninstall_subdir = WideValue(run, L"UninstallSubdir");
  while (!run.uninstall_subdir.empty() && run.uninstall_subdir.front() == L'\\') run.uninstall_subdir.erase(0, 1);
  run.uninstall_dir = qx::JoinPath(run.install_dir, run.uninstall_subdir);
  run.add_to_path = WideValue(run, L"AddToPathSubfolder");
  run.shortcut_mode = int(NumberValue(run, L"ShortcutMode", 0));
  run.notify_url = NarrowValue(run, "NotifyURL");
  run.desktop_folder = WideValue(run, L"DesktopFolder");
  InstallFolders& folders = Folders();
  folders.install_dir = run.install_dir;
  folders.uninstall_dir = run.uninstall_dir;
  folders.shared_dir = WideValue(run, L"SharedPath");
  LoadBackgroundValues(run);
  LoadWindowIcons(run);
  // This comes last because the window draws with the values and icons loaded above. Once it
  // exists, it owns the message boxes that follow.
  if (!(run.word1 & kUninstallNoBackground) && !Settings().silent_mode) {
    if (HWND background = ShowBackgroundWindow()) SetDialogOwner(background);
  }
}

// Step 5.
std::optional<ExitCode> LoadRemovalData(UninstallRun& run) {
  const std::wstring path = qx::JoinPath(run.uninstall_dir, kUninstallDataFileName);
  std::string text;
  const int error = qx::ReadWholeFile(path, text);
  // Without the data file there is no list of what to remove, so the run is refused before any
  // step has run.
  if (error != qx::kFileOk) {
    ErrorBox(L"The uninstall information for " + run.display_name + L" could not be loaded.\r\n\r\nFilepath: " +
             path + L"\r\nCode " + std::to_wstring(error) + L": " + qx::AnsiToWide(qx::FileErrorMessage(error)));
    return kExitRefused;
  }
  ReadUninstallData(text);
  // Messages up to here are fixed English text; from here on they come from the string table
  // through Text, so this must precede the first question.
  AcceptStringTable();
  return std::nullopt;
}

// Step 8: true when the user took the offer instead of the removal.
bool SupportOfferTaken(const UninstallRun& run) {
  if (Settings().automatic_mode) return false;
  std::string link = NarrowValue(run, "SupportOffer");
  // Trims blanks at both ends: for two spaces, "ab" and a space, first is 2, last is 3 and the
  // length is 2. A value of blanks alone becomes empty.
  const size_t first = link.find_first_not_of(" \t\r\n");
  const size_t last = link.find_last_not_of(" \t\r\n");
  link = first == std::string::npos ? std::string() : link.substr(first, last - first + 1);
  // The link comes from the registry, so it must pass this test before the user sees an offer.
  // Once accepted, it is opened and RunUninstaller ends as cancelled, with no step run.
  if (!IsOfferableLink(link)) return false;
  if (ShowSupportOffer() != SupportOfferAnswer::kAccepted) return false;
  qx::OpenUnelevated(qx::AnsiToWide(link), L"", L"");
  return true;
}

// Called once on each side of the confirmation; the phase tells the close rules which side it is.
void CloseRunningPrograms(int phase) {
  ApplyCloseRules(phase, Text(tformat::kStrCloseProgramUninstaller), Text(tformat::kStrUninstallerCaption));
}

// ---- the removal steps ----

void Associations(UninstallRun& run) {
  const std::vector<AssociationRemoval>& list = UninstallState().associations;
  if (list.empty()) return;
  std::wstring backup;
  // Leaves out backslashes, line breaks and tabs, so a product shown as A\B gets the backup name
  // "AB Backup".
  for (wchar_t c : run.display_name + L" Backup") {
    if (c != L'\\' && c != L'\r' && c != L'\n' && c != L'\t') backup += c;
  }
  RemoveAssociations(list, backup);
  // Tells the shell that file types have changed; without it Explorer can go on showing the old
  // icons and associations.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  Pause(kPauseMs);
}

// UninstallBatch1 before anything is removed, UninstallBatch2 after a clean
// run; each value goes once used, so a second run does not repeat it.
void StoredBatch(UninstallRun& run, const char* value, uint32_t hidden_bit) {
  const std::string commands = NarrowValue(run, value);
  if (commands.empty()) return;
  RunBatch(commands, (run.word1 & hidden_bit) != 0, nullptr);
  // Needs the key still open for writing, which is why CleanRunEnd runs its batch before closing
  // the key.
  run.key.DeleteValue(std::string_view(value));
}

// First in the table, so its commands still find the product's files and registry entries in
// place.
void FirstBatch(UninstallRun& run) { StoredBatch(run, "UninstallBatch1", kUninstallBatch1Option); }

void FirewallExceptions(UninstallRun& run) {
  if (!UninstallState().firewall_text.empty()) RemoveFirewallExceptions(run.ProductKey());
}

void Fonts(UninstallRun& run) {
  if (NarrowValue(run, "ProductFonts").empty()) return;
  RemoveProductFonts(run.ProductKey());
  Pause(kPauseMs);
}

void SharedFiles(UninstallRun& run) {
  if (!NarrowValue(run, "SharedFiles").empty()) RemoveSharedFiles(run.ProductKey());
}

// Sets its own status text, because the table would show one even for a product without packages.
void InstallerPackages(UninstallRun& run) {
  if (UninstallState().msi_text.empty()) return;
  ShowStatusString(tformat::kStrStatusRemovingPackages);
  RemoveInstallerPackages(run.ProductKey());
  Pause(kPauseMs);
}

void DriverPackages(UninstallRun& run) { RemoveDriverPackages(run.ProductKey()); }

void InstallLog(UninstallRun& run) {
  if (!(run.word2 & kUninstallKeepLog)) qx::DeleteFile(qx::JoinPath(run.uninstall_dir, L"Install.log"), 0);
}

// Must run before ListedItems: the shell verb needs the shortcut file to exist, and that step also
// takes the list away. The folder name is matched case-sensitively, anywhere in the line.
void PinnedShortcuts(UninstallRun&) {
  bool any = false;
  for (std::string_view line : SplitDataLines(UninstallState().removal_list)) {
    if (line.find("\\User Pinned\\") == std::string_view::npos) continue;
    const std::wstring path = qx::FromNarrowPath(line);
    ShellExecuteW(nullptr, L"taskbarunpin", path.c_str(), nullptr, nullptr, SW_HIDE);
    any = true;
  }
  if (any) Pause(kPauseMs);
}

void ListedItems(UninstallRun& run) {
  // The old list is moved out and a fresh one started, because RewriteRemovalData later writes
  // whatever the list then holds. Without the reset, entries already dealt with could be written
  // back.
  const std::string list = std::move(UninstallState().removal_list);
  ResetRemovalList();
  RemoveListedItems(list, Scope(), run);
}

// Reduces the verdict to yes or no for the conditional deletions: any verdict other than kInside
// counts as outside.
bool InsideScope(std::wstring_view path) { return CheckRemovalPath(path, Scope()) == ScopeVerdict::kInside; }

// A file deleted now must not be put back, or deleted again, at the next
// restart by an operation an earlier installation left pending.
void PendingOperations(UninstallRun& run) { PrunePendingOperations(run.deleted, true); }

void ConditionalDeletions(UninstallRun& run) {
  // Sets the restart bit in the run only, not in the registry; Conclude reads it when it decides
  // about a restart.
  if (ConditionalDeletionPass(false, InsideScope)) run.word2 |= kUninstallRestartRequired;
}

// Comes after the listed files and the conditional deletions, since only they can leave these
// folders empty. The folders above the installation folder are set aside for the data rewrite and
// the self-removal.
void EmptiedFolders(UninstallRun& run) {
  RemoveEmptiedFolders(run.folders, Scope(), kMostFolderLevels,
                       run.word2 & kUninstallQuietFileNames ? FolderNames::kQuiet : FolderNames::kShown);
  run.folders_above = FoldersAboveInstallation(run.folders, Scope());
}

// The installer packages that failed stay in [MSI]; the other sections are
// done with.
void RewriteRemovalData(UninstallRun& run) {
  UninstallData& data = UninstallState();
  data.associations.clear();
  data.association_text.clear();
  // These two texts are set aside so that the file is written without them, then put back, because
  // the firewall and driver steps come later in the table. Clearing them for good would make the
  // firewall step skip its work.
  const std::string firewall = std::move(data.firewall_text);
  const std::string drivers = std::move(data.inf_text);
  data.firewall_text.clear();
  data.inf_text.clear();
  // Only a clean run's self-removal can take the folders above the
  // installation folder: a run with leftovers keeps them for the next one.
  for (const std::wstring& folder : run.folders_above) AddRemovalEntry(std::wstring_view(folder), kRemoveFolder);
  // Written even when the run is clean so far, since later steps can still log errors. CleanRunEnd
  // deletes the file if none did.
  WriteUninstallData(qx::JoinPath(run.uninstall_dir, kUninstallDataFileName));
  ResetRemovalList();
  // Still to do in this run, after the registry.
  data.firewall_text = firewall;
  data.inf_text = drivers;
}

void StartMenuFolder(UninstallRun& run) {
  const std::wstring name = WideValue(run, L"ProductStartMenu");
  if (name.empty()) return;
  // Shortcut mode 1 means that the shortcuts were made for all users; any other value means the
  // current user.
  const std::wstring programs = run.shortcut_mode == 1 ? AllUsersProgramsFolder() : UserProgramsFolder();
  const std::wstring folder = qx::JoinPath(programs, name);
  // The folder name is a registry value, so the joined path is checked against the scope before
  // anything below it is touched.
  if (CheckRemovalPath(folder, Scope()) == ScopeVerdict::kInside)
    RemoveEmptiedFolders({folder}, Scope(), kMostStartMenuLevels);
  Pause(kPauseMs);
}

void ProductRegistry(UninstallRun& run) {
  // The records first: keys they leave empty below the product's key's
  // parent then go with it.
  RemoveRegistryRecords(Registry2Text(), run.ProductView());
  // Read before CleanRunEnd deletes the Uninstall key, and handed on in the run.
  run.product_registry = WideValue(run, L"ProductRegistry");
  RemoveProductRegistryKey(run);
}

void InstallationTree(UninstallRun& run) {
  // Takes the whole folder, including files the removal list never named, and so only when the
  // product's flag asks for it.
  if (run.word1 & kUninstallDeleteTree) qx::DeleteFolderTree(run.install_dir, 0);
}

void SharedFolder(UninstallRun& run) {
  const std::wstring shared = WideValue(run, L"SharedPath");
  // Other products may use this folder, so it must lie inside the scope and must not be one of the
  // folders where the climb to parents stops.
  if (!shared.empty() && CheckRemovalPath(shared, Scope()) == ScopeVerdict::kInside && !IsClimbStop(shared, Scope()))
    qx::RemoveFolder(shared);
}

void CleanRunEnd(UninstallRun& run) {
  // Any logged error keeps the data file, the PATH entry, the second batch and the Uninstall key,
  // so the product stays listed and can be uninstalled again.
  if (!ErrorLog().empty()) return;
  qx::DeleteFile(qx::JoinPath(run.uninstall_dir, kUninstallDataFileName), 0);
  RemovePathEntry(run.ProductKey());
  StoredBatch(run, "UninstallBatch2", kUninstallBatch2Option);
  // The PATH removal and the batch still need the open key. It is closed before the deletion
  // because Windows keeps a deleted key until its last handle is closed.
  run.key.CloseAll();
  // Names the same 32-bit view that LocateProduct opened; without it a 64-bit process would
  // address a different key.
  qx::DeleteRegistryKey(HKEY_LOCAL_MACHINE, run.key_path, KEY_WOW64_32KEY, false);
}

// The order of removal. The component, PATH and firewall removals are
// shaped void RemoveXxx(HKEY product_key) and get run.ProductKey(); a step
// without a function keeps the place of one still to come.
constexpr RemovalStep kRemovalSequence[] = {
    {"uninstall batch 1", std::nullopt, -1, FirstBatch},
    {"file associations", tformat::kStrStatusRemovingAssociations, 1, Associations},
    {"fonts", tformat::kStrStatusRemovingFonts, 3, Fonts},
    {"install log", tformat::kStrStatusRemovingSharedFiles, 5, InstallLog},
    {"shared files", std::nullopt, -1, SharedFiles},  // counts, COM servers, type libraries
    {"pinned shortcuts", std::nullopt, -1, PinnedShortcuts},
    {"installer packages", std::nullopt, -1, InstallerPackages},
    {"listed files and registry items", std::nullopt, 10, ListedItems},  // moves progress from 11 to 92
    {"pending restart operations", std::nullopt, 92, PendingOperations},
    {"conditional deletions", std::nullopt, 93, ConditionalDeletions},
    {"emptied folders", std::nullopt, -1, EmptiedFolders},
    {"uninstall data rewrite", std::nullopt, -1, RewriteRemovalData},
    {"start menu folder", std::nullopt, -1, StartMenuFolder},
    {"product registry", tformat::kStrStatusRemovingRegistry, 95, ProductRegistry},
    {"firewall exceptions", std::nullopt, 96, FirewallExceptions},
    {"driver packages", std::nullopt, 97, DriverPackages},
    {"installation folder tree", std::nullopt, -1, InstallationTree},
    {"shared folder", std::nullopt, 98, SharedFolder},
    {"clean run: data file and Uninstall key", std::nullopt, -1, CleanRunEnd},
};

// Steps 30 and 31.
ExitCode Conclude(UninstallRun& run) {
  const bool clean = ErrorLog().empty();
  const bool automatic = Settings().automatic_mode;
  // A run with errors ends here, without notification, self-removal or restart.
  if (!clean) {
    if (!automatic) {
      const std::wstring summary =
          FormatProductText(Text(tformat::kStrUninstallErrorSummary), {qx::AnsiToWide(ErrorLog())});
      MessageBoxW(DialogOwner(), summary.c_str(), Text(tformat::kStrQuestionCaption).c_str(),
                  MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    } else {
      WriteToStandardError(qx::AnsiToWide(ErrorLog()));
    }
    return kExitCompletedWithErrors;
  }
  if (!automatic && (run.word3 & kUninstallCompletionMessage)) {
    MessageBoxW(DialogOwner(), Text(tformat::kStrUninstallComplete).c_str(),
                Text(tformat::kStrUninstallCompleteCaption).c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }
  RequestUninstallNotifyUrl(run.notify_url, NarrowValue(run, "DisplayVersion"));
  // A running program cannot delete its own file, so what is left goes to a separate process. It
  // is started before the restart branch, which returns early.
  StartSelfRemoval(SelfRemovalFolder(), run.install_dir, run.uninstall_subdir, run.folders_above);
  // The restart bit may come from the product's stored flags or from ConditionalDeletions.
  const RestartDecision restart = DecideRestart({true, (run.word2 & kUninstallRestartRequired) != 0, automatic,
                                                 Settings().silent_mode});
  // The question appears only for kAskFirst; a plain kRestart goes ahead without it.
  if (restart == RestartDecision::kRestart ||
      (restart == RestartDecision::kAskFirst &&
       AskQuestion(Text(tformat::kStrRestartAfterRemoval), Text(tformat::kStrQuestionCaption)))) {
    // Windows leaves this privilege disabled even for administrators, and ExitWindowsEx fails
    // without it.
    qx::EnablePrivilege(SE_SHUTDOWN_NAME);
    ExitWindowsEx(EWX_REBOOT, kRestartReason);
    return kExitUninstalled;
  }
  // Reached only when no restart was started, so the program is not launched into a shutdown.
  if (!Settings().run_after.empty()) qx::RunProcess(Settings().run_after, qx::kRunProgramFolder);
  return kExitUninstalled;
}

}  // namespace

std::span<const RemovalStep> RemovalSequence() { return kRemovalSequence; }

ExitCode RunUninstaller(const std::wstring& name) {
  UninstallRun& run = Run();
  run.name = name;
  // Must come first: it opens the key that ReadProductValues reads from.
  if (const std::optional<ExitCode> refused = LocateProduct(run)) return *refused;
  ReadProductValues(run);
  if (const std::optional<ExitCode> refused = LoadRemovalData(run)) return *refused;
  Scope() = SystemRemovalScope(run.install_dir);

  CloseRunningPrograms(tformat::kClosePhaseBeforeConfirmation);
  if (!Settings().automatic_mode &&
      !AskQuestion(Text(tformat::kStrUninstallConfirmation), Text(tformat::kStrUninstallerCaption)))
    return kExitCancelled;
  if (SupportOfferTaken(run)) return kExitCancelled;
  CloseRunningPrograms(tformat::kClosePhaseAfterConfirmation);
  const bool progress_window = (run.word2 & kUninstallProgressWindow) && !Settings().silent_mode;
  if (progress_window) OpenUninstallProgressWindow();

  for (const RemovalStep& step : kRemovalSequence) {
    // A step without a function is skipped whole, including its status text and progress.
    if (!step.run) continue;
    if (step.status) ShowStatusString(*step.status);
    if (step.progress >= 0) SetProgress(step.progress);
    step.run(run);
  }
  // In a clean run CleanRunEnd has closed the key already; this serves the runs that ended with
  // errors.
  run.key.CloseAll();
  // Makes Explorer reread the desktop where the shortcuts were, so that removed icons disappear.
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW,
                 (run.shortcut_mode == 1 ? AllUsersDesktopFolder() : UserDesktopFolder()).c_str(), nullptr);
  SetProgress(100);
  if (run.redirection_off) qx::RevertFsRedirection(run.redirection);
  if (progress_window) {
    // Leaves the full progress bar visible for a moment before the window goes.
    Pause(kPauseMs);
    CloseUninstallProgressWindow();
  }
  return Conclude(run);
}

}  // namespace tess
