#include "engine/file_record_install.h"

#include <unordered_map>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/file_version.h"
#include "format/product_flags.h"
#include "engine/install_log.h"
#include "run/progress.h"
#include "engine/replacement_test.h"
#include "engine/write_install_file.h"
#include "run/corruption_failure.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

constexpr uint32_t kFlagDesktopShortcut = 0x01;
constexpr uint32_t kFlagStartMenuShortcut = 0x02;

// Lower-cased folder -> whether it is the installation directory itself.
std::unordered_map<std::wstring, bool>& CreatedFolders() {
  static std::unordered_map<std::wstring, bool> folders;
  return folders;
}

bool IsRemovable(uint32_t kind, bool removable_media) {
  switch (kind) {
    case 0: case 5: case 9: case 10: case 11: case 12:
      return true;
    case 1:
      return removable_media;
    default:
      return false;
  }
}

void AddToKindLists(const tformat::InstallFile& r, const std::string& path, bool removable_media,
                    InstallLists& lists) {
  const bool permanent = (r.Flags & kFlagPermanent) != 0;
  switch (r.Kind) {
    case 1:
      if (!removable_media) lists.shared_files.push_back(permanent ? path + kSharedMarkNeverDelete : path);
      break;
    case 6:
      lists.shared_files.push_back(path + kSharedMarkNeverDelete);
      break;
    case 7:
      lists.servers.push_back(path);
      if (!removable_media) lists.shared_files.push_back(path + (permanent ? kSharedMarkNeverDelete : kSharedMarkServer));
      break;
    case 8:
      lists.type_libraries.push_back(path);
      lists.shared_files.push_back(path + (permanent ? kSharedMarkNeverDelete : kSharedMarkTypeLibrary));
      break;
    default:
      break;
  }
}

// Only what the decision needs is asked of the file system.
ExistingFile InspectExisting(const tformat::InstallFile& r, const std::wstring& path) {
  ExistingFile e;
  const uint32_t mode = r.Flags & kOverwriteModeMask;
  const bool kind_tests = r.Kind == 1 || r.Kind == 4 || (r.Kind >= 6 && r.Kind <= 9);
  if (!kind_tests && mode != 0x08 && mode != 0x0C && mode != 0x10) return e;
  e.exists = qx::FileExists(path);
  if (!e.exists) return e;
  if (kind_tests || mode == 0x10) {
    tformat::StoredDate date;
    if (ReadFileDate(path, date)) e.date = date;
  }
  if (r.Kind >= 6 && r.Kind <= 9 && !r.Title.empty()) e.version = ReadFileVersionText(path);
  return e;
}

std::wstring DecodeParameters(const std::string& text) {
  if (text.starts_with('|')) return qx::Utf8ToWide(std::string_view(text).substr(1));
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageWestern, wide);
  return wide;
}

void AddShortcutRequest(const tformat::InstallFile& r, const std::wstring& path, InstallLists& lists) {
  const bool wants = (r.Kind == 0 && (r.Flags & (kFlagDesktopShortcut | kFlagStartMenuShortcut))) || r.Kind == 5;
  if (!wants) return;
  tformat::ShortcutEntry s;
  s.Desktop = (r.Flags & kFlagDesktopShortcut) ? 1 : 0;
  s.StartMenu = (r.Flags & kFlagStartMenuShortcut) ? 1 : 0;
  s.Startup = r.Kind == 5 ? 1 : 0;
  s.NoRemoval = (r.Flags & kFlagPermanent) ? 1 : 0;
  s.Target = U16(path);
  s.Name = U16(qx::Utf8ToWide(r.Title));
  s.Icon = r.Icon;
  s.Arguments = U16(DecodeParameters(r.Parameters));
  s.WorkingFolder = r.Folder;
  s.FromConfiguration = false;
  lists.shortcuts.push_back(std::move(s));
}

std::string ToAnsi(std::wstring_view text) {
  std::string out;
  qx::WideToCodePage(text, qx::kCodePageAnsi, out, true);
  return out;
}

// False when the record must be skipped (the reason is in the error log).
bool PrepareFolder(const tformat::InstallFile& r, const RecordDestination& dest, const DestinationFolders& folders,
                   bool removable, std::string& error_log) {
  if (!dest.create_folder) return true;
  std::wstring folder = dest.path;
  qx::ParentFolder(folder);
  std::wstring key = folder;
  if (!key.empty()) CharLowerBuffW(key.data(), DWORD(key.size()));
  const auto known = CreatedFolders().find(key);
  if (known != CreatedFolders().end() && known->second) return true;
  if (known == CreatedFolders().end()) {
    if (qx::SamePath(folder, folders.install_dir)) {
      CreatedFolders().emplace(key, true);
      return true;
    }
    if (!qx::CreateFolderChain(folder)) {
      const DWORD error = GetLastError();
      const std::wstring reason = qx::FileExists(folder)
                                      ? L"Cannot create directory because there is a file with the same name."
                                      : qx::SystemErrorText(error);
      error_log += ToAnsi(GetString(tformat::kStrFolderNotCreated) + L" " + folder + L"\r\n" + reason +
                          L"\r\n\r\nNot installed: " + dest.path + L"\r\n\r\n");
      return false;
    }
    CreatedFolders().emplace(key, false);
  }
  if (!(r.Flags & kFlagPermanent) && (removable || r.Kind == 1)) AddRemovalEntry(qx::ToNarrowPath(folder), kRemoveFolder);
  return true;
}

void AfterWrite(const tformat::InstallFile& r, const RecordDestination& dest, bool deferred, InstallLists& lists) {
  const InstalledRecord installed{r, dest.path, dest.narrow_path, deferred};
  InstallFileHandlers& handlers = FileHandlers();
  switch (r.Kind) {
    case 4:
      if (handlers.font && handlers.font(installed)) lists.font_registered = true;
      break;
    case 10:
      lists.drivers.push_back(dest.narrow_path);
      break;
    case 11:
      if (handlers.package) handlers.package(installed);
      break;
    case 12:
      if (handlers.applet) handlers.applet(installed);
      break;
    default:
      break;
  }
}

}  // namespace

void ForgetCreatedFolders() { CreatedFolders().clear(); }

void InstallRecord(tformat::InstallFile& record, const DestinationFolders& folders, InstallLists& lists,
                   std::string& error_log) {
  const RecordDestination dest = ResolveDestination(record, folders);
  if (dest.corruption) CorruptionFailure(dest.corruption);
  if (dest.add_to_font_list) lists.fonts += "\"" + record.Title + "\" \"" + record.Name + "\" ";
  const std::wstring source_name = qx::FromNarrowPath(record.Name);

  if ((Config().ProductFlagsHigh & tformat::kHighQuietStatus) || record.Name == "b/0@+") ShowStatusString(tformat::kStrInstalling);
  else ShowStatus(dest.path);

  AddToKindLists(record, dest.narrow_path, folders.removable_media, lists);

  const bool removable = IsRemovable(record.Kind, folders.removable_media);
  const ExistingFile existing = InspectExisting(record, dest.path);
  RecordFacts facts;
  facts.kind = record.Kind;
  facts.flags = record.Flags;
  facts.version = record.Title;
  facts.date = record.Date;
  facts.removable = removable;
  facts.removable_media = folders.removable_media;
  const ReplacementDecision decision = DecideReplacement(facts, existing, qx::WideToUtf8(dest.path));
  if (!decision.log.empty()) LogWide(qx::Utf8ToWide(decision.log));
  if (!decision.write) {
    if (decision.removal_entry) AddRemovalEntry(dest.narrow_path, kRemoveFile);
    return;
  }

  AddShortcutRequest(record, dest.path, lists);
  if (!PrepareFolder(record, dest, folders, removable, error_log)) return;
  if (removable && !(record.Flags & kFlagPermanent)) AddRemovalEntry(dest.narrow_path, kRemoveFile);

  bool deferred = false;
  const bool written =
      WriteInstallFile(dest.narrow_path, record.Data.data(), int64_t(record.Data.size()), record.Date, error_log,
                       record.Attributes, decision.tested && existing.exists, deferred);
  if (written && (Config().ProductFlagsLow & tformat::kLowLogEveryFile))
    LogWide(std::wstring(FileNamePart(source_name)) + L" >>> " + dest.path + L"\r\n");
  if (!written && !(record.Kind == 12 && deferred)) return;
  AfterWrite(record, dest, deferred, lists);
  if (!deferred) lists.installed.insert(LowerNarrowPath(dest.path));
}

}  // namespace tess
