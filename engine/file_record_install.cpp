#include "engine/file_record_install.h"

#include <unordered_map>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "engine/file_version.h"
#include "engine/install_log.h"
#include "engine/replacement_decision.h"
#include "engine/write_install_file.h"
#include "format/file_record.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/string_table.h"
#include "run/progress.h"
#include "uninstall/uninstall_data.h"

namespace tess {
namespace {

using tformat::FileKindTraits;
using tformat::KindHandling;
using tformat::KindShortcut;
using tformat::KindSharing;

// The destination's narrow path form (ANSI code page), as the removal list and
// the lists for the later steps keep it: made once, and only when one needs it.
class NarrowDestination {
 public:
  explicit NarrowDestination(const std::wstring& path) : path_(path) {}
  const std::string& get() {
    if (!made_) narrow_ = qx::ToNarrowPath(path_);
    made_ = true;
    return narrow_;
  }

 private:
  const std::wstring& path_;
  std::string narrow_;
  bool made_ = false;
};

// Lower-cased folder -> whether it is the installation directory itself.
std::unordered_map<std::wstring, bool>& CreatedFolders() {
  static std::unordered_map<std::wstring, bool> folders;
  return folders;
}

bool Permanent(const tformat::InstallFile& r) { return (r.Flags & tformat::kRecordPermanent) != 0; }

bool IsRemovable(const FileKindTraits& kind, bool removable_media) {
  switch (kind.removal) {
    case tformat::KindRemoval::kAlways: return true;
    case tformat::KindRemoval::kOnRemovableMedia: return removable_media;
    case tformat::KindRemoval::kNever: break;
  }
  return false;
}

void AddToKindLists(const tformat::InstallFile& r, const FileKindTraits& kind, NarrowDestination& path,
                    bool removable_media, InstallLists& lists) {
  if (kind.handling == KindHandling::kServer) lists.servers.push_back(path.get());
  if (kind.handling == KindHandling::kTypeLibrary) lists.type_libraries.push_back(path.get());
  const bool counted =
      kind.sharing == KindSharing::kAlways || (kind.sharing == KindSharing::kOffRemovableMedia && !removable_media);
  if (!counted) return;
  const char mark = Permanent(r) ? tformat::kSharedMarkNeverDelete : kind.shared_mark;
  lists.shared_files.push_back(mark ? path.get() + mark : path.get());
}

// Only what the decision needs is asked of the file system.
ExistingFile InspectExisting(const tformat::InstallFile& r, const std::wstring& path) {
  const ExistingFacts needed = NeededFacts(r.Kind, r.Flags);
  ExistingFile e;
  if (!needed.existence) return e;
  e.exists = qx::FileExists(path);
  if (!e.exists) return e;
  if (needed.date) {
    tformat::StoredDate date;
    if (ReadFileDate(path, date)) e.date = date;
  }
  if (needed.version && !r.Title.empty()) e.version = ReadFileVersionText(path);
  return e;
}

RecordFacts FactsOf(const tformat::InstallFile& r, bool removable, bool removable_media) {
  RecordFacts facts;
  facts.kind = r.Kind;
  facts.flags = r.Flags;
  facts.version = r.Title;
  facts.date = r.Date;
  facts.removable = removable;
  facts.removable_media = removable_media;
  return facts;
}

std::wstring DecodeParameters(const std::string& text) {
  if (text.starts_with('|')) return qx::Utf8ToWide(std::string_view(text).substr(1));
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageWestern, wide);
  return wide;
}

void AddShortcutRequest(const tformat::InstallFile& r, const FileKindTraits& kind, const std::wstring& path,
                        InstallLists& lists) {
  const bool wants = (kind.shortcut == KindShortcut::kOnRequest && (r.Flags & tformat::kRecordShortcutFlags)) ||
                     kind.shortcut == KindShortcut::kStartup;
  if (!wants) return;
  tformat::ShortcutEntry s;
  s.Desktop = (r.Flags & tformat::kRecordDesktopShortcut) ? 1 : 0;
  s.StartMenu = (r.Flags & tformat::kRecordStartMenuShortcut) ? 1 : 0;
  s.Startup = kind.shortcut == KindShortcut::kStartup ? 1 : 0;
  s.NoRemoval = Permanent(r) ? 1 : 0;
  s.Target = U16(path);
  s.Name = U16(qx::Utf8ToWide(r.Title));
  s.Icon = r.Icon;
  s.Arguments = U16(DecodeParameters(r.Parameters));
  s.WorkingFolder = r.Folder;
  s.FromConfiguration = false;
  lists.shortcuts.push_back(std::move(s));
}

// Empty when the folder is there; otherwise the error-log text, and the
// record is skipped.
std::wstring PrepareFolder(const tformat::InstallFile& r, const FileKindTraits& kind, const RecordDestination& dest,
                           const DestinationFolders& folders) {
  if (!dest.create_folder) return {};
  std::wstring folder = dest.path;
  qx::ParentFolder(folder);
  const std::wstring key = qx::FoldPathCase(folder);
  const auto known = CreatedFolders().find(key);
  if (known != CreatedFolders().end() && known->second) return {};
  if (known == CreatedFolders().end()) {
    if (qx::SamePath(folder, folders.install_dir)) {
      CreatedFolders().emplace(key, true);
      return {};
    }
    if (!qx::CreateFolderChain(folder)) {
      const DWORD error = GetLastError();
      const std::wstring reason = qx::FileExists(folder)
                                      ? L"Cannot create directory because there is a file with the same name."
                                      : qx::SystemErrorText(error);
      return GetString(tformat::kStrFolderNotCreated) + L" " + folder + L"\r\n" + reason + L"\r\n\r\nNot installed: " +
             dest.path + L"\r\n\r\n";
    }
    CreatedFolders().emplace(key, false);
  }
  // Shared files' folders go when empty, also where the files are counted instead.
  if (!Permanent(r) && kind.removal != tformat::KindRemoval::kNever)
    AddRemovalEntry(qx::ToNarrowPath(folder), kRemoveFolder);
  return {};
}

void AfterWrite(const DecodedRecord& record, const FileKindTraits& kind, const std::wstring& path,
                NarrowDestination& narrow, bool deferred, InstallLists& lists) {
  const InstalledRecord installed{record, path, deferred};
  InstallFileHandlers& handlers = FileHandlers();
  switch (kind.handling) {
    case KindHandling::kFont:
      if (handlers.font && handlers.font(installed)) lists.font_registered = true;
      break;
    case KindHandling::kDriver:
      lists.drivers.push_back(narrow.get());
      break;
    case KindHandling::kPackage:
      if (handlers.package) handlers.package(installed);
      break;
    case KindHandling::kApplet:
      if (handlers.applet) handlers.applet(installed);
      break;
    case KindHandling::kNone:
    case KindHandling::kServer:
    case KindHandling::kTypeLibrary:
      break;
  }
}

// `removal`: the file gets a removal entry once it is written (or will be, at the restart).
RecordResult WriteAndFollow(const DecodedRecord& record, FileData& data, const FileKindTraits& kind,
                            const std::wstring& path, NarrowDestination& narrow, bool existed, bool removal,
                            InstallLists& lists) {
  const tformat::InstallFile& r = record.stored;
  const WriteResult written = WriteInstallFile(path, data, r.Date, r.Attributes, existed);
  switch (written.outcome) {
    case WriteOutcome::kWritten:
      if (removal) AddRemovalEntry(narrow.get(), kRemoveFile);
      if (Config().ProductFlagsLow & tformat::kLowLogEveryFile)
        LogWide(std::wstring(FileNamePart(record.name)) + L" >>> " + path + L"\r\n");
      AfterWrite(record, kind, path, narrow, false, lists);
      lists.installed.insert(PathKey(path));
      lists.installed_bytes += r.Data.size();
      return {RecordOutcome::kWritten};
    case WriteOutcome::kDeferred:
      if (removal) AddRemovalEntry(narrow.get(), kRemoveFile);
      LogWide(written.message);
      lists.installed_bytes += r.Data.size();
      // An applet is registered now; the file it names arrives at the restart.
      if (kind.handling == KindHandling::kApplet) AfterWrite(record, kind, path, narrow, true, lists);
      return {RecordOutcome::kDeferred};
    case WriteOutcome::kCorrupt:
      return {RecordOutcome::kCorrupt, {}, written.corruption};
    case WriteOutcome::kFailed:
      break;
  }
  return {RecordOutcome::kFailed, written.message};
}

}  // namespace

void ForgetCreatedFolders() { CreatedFolders().clear(); }

RecordResult InstallRecord(const DecodedRecord& record, FileData& data, const DestinationFolders& folders,
                           InstallLists& lists) {
  const RecordDestination dest = ResolveDestination(record, folders);
  if (dest.corruption) return {RecordOutcome::kCorrupt, {}, dest.corruption};
  const tformat::InstallFile& r = record.stored;
  const FileKindTraits& kind = tformat::KindTraits(r.Kind);
  if ((Config().ProductFlagsHigh & tformat::kHighQuietStatus) || record.name == L"b/0@+") ShowStatusString(tformat::kStrInstalling);
  else ShowStatus(dest.path);

  NarrowDestination narrow(dest.path);
  AddToKindLists(r, kind, narrow, folders.removable_media, lists);

  const bool removable = IsRemovable(kind, folders.removable_media);
  const ExistingFile existing = InspectExisting(r, dest.path);
  const ReplacementDecision decision = DecideReplacement(FactsOf(r, removable, folders.removable_media), existing,
                                                         dest.path);
  if (!decision.log.empty()) LogWide(decision.log);
  if (!decision.write) {
    if (decision.removal_entry) AddRemovalEntry(narrow.get(), kRemoveFile);
    return {RecordOutcome::kKept};
  }

  AddShortcutRequest(r, kind, dest.path, lists);
  if (std::wstring error = PrepareFolder(r, kind, dest, folders); !error.empty())
    return {RecordOutcome::kFailed, std::move(error)};
  return WriteAndFollow(record, data, kind, dest.path, narrow, decision.tested && existing.exists,
                        removable && !Permanent(r), lists);
}

}  // namespace tess
