/*
 * Takes a file record from its destination to the finished write. InstallRecord resolves the path,
 * fills the lists for later steps, decides about an existing file, prepares the folder, and then
 * writes at once or queues a copy in RecordsInFlight for a worker. Follow does the bookkeeping
 * after a write for both ways, and FinishOldest calls it oldest record first. To keep the log and
 * the removal list in record order, InstallRecord drains the queue before it adds to them itself.
 * Folders already dealt with are remembered across records until ForgetCreatedFolders is called.
 */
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
    // A flag of its own, so that an empty result is not converted again.
    if (!made_) narrow_ = qx::ToNarrowPath(path_);
    made_ = true;
    return narrow_;
  }

 private:
  // A reference, not a copy: the path must outlive this object.
  const std::wstring& path_;
  std::string narrow_;
  bool made_ = false;
};

struct FolderState {
  bool install_dir = false;  // the installation directory itself
  bool listed = false;       // offered to the removal list once
};

// Lower-cased folder -> what this run knows of it.
std::unordered_map<std::wstring, FolderState>& CreatedFolders() {
  // There is no lock. The map is reached only through InstallRecord and ForgetCreatedFolders,
  // which therefore have to stay on one thread.
  static std::unordered_map<std::wstring, FolderState> folders;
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

// Called before the replacement decision, so a file that is kept as it stands is still registered
// and counted.
void AddToKindLists(const tformat::InstallFile& r, const FileKindTraits& kind, NarrowDestination& path,
                    bool removable_media, InstallLists& lists) {
  if (kind.handling == KindHandling::kServer) lists.servers.push_back(path.get());
  if (kind.handling == KindHandling::kTypeLibrary) lists.type_libraries.push_back(path.get());
  const bool counted =
      kind.sharing == KindSharing::kAlways || (kind.sharing == KindSharing::kOffRemovableMedia && !removable_media);
  if (!counted) return;
  // The permanent flag overrides the kind's own mark. The mark is a single character put behind
  // the path, and a zero mark leaves the path bare.
  const char mark = Permanent(r) ? tformat::kSharedMarkNeverDelete : kind.shared_mark;
  lists.shared_files.push_back(mark ? path.get() + mark : path.get());
}

// Only what the decision needs is asked of the file system.
ExistingFile InspectExisting(const tformat::InstallFile& r, const std::wstring& path) {
  // Facts that are not needed keep their defaults, so `exists` being false can mean "not asked" as
  // well as "not there".
  const ExistingFacts needed = NeededFacts(r.Kind, r.Flags);
  ExistingFile e;
  if (!needed.existence) return e;
  e.exists = qx::FileExists(path);
  if (!e.exists) return e;
  if (needed.date) {
    tformat::StoredDate date;
    if (ReadFileDate(path, date)) e.date = date;
  }
  // Title holds the record's version here; without one there is nothing to compare the file's
  // version with.
  if (needed.version && !r.Title.empty()) e.version = ReadFileVersionText(path);
  return e;
}

RecordFacts FactsOf(const tformat::InstallFile& r, bool removable, bool removable_media) {
  RecordFacts facts;
  facts.kind = r.Kind;
  facts.flags = r.Flags;
  // The same field becomes the shortcut's name in AddShortcutRequest.
  facts.version = r.Title;
  facts.date = r.Date;
  facts.removable = removable;
  facts.removable_media = removable_media;
  return facts;
}

// A leading '|' marks UTF-8 text and is dropped: "|/s" gives "/s". Anything else is read in the
// western code page.
std::wstring DecodeParameters(const std::string& text) {
  if (text.starts_with('|')) return qx::Utf8ToWide(std::string_view(text).substr(1));
  std::wstring wide;
  qx::CodePageToWide(text, qx::kCodePageWestern, wide);
  return wide;
}

void AddShortcutRequest(const tformat::InstallFile& r, const FileKindTraits& kind, const std::wstring& path,
                        InstallLists& lists) {
  // An on-request kind needs at least one of the record's shortcut flags; a startup kind gets its
  // entry without any.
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

// Wider than IsRemovable: a kind removed only on removable media passes here on other media too.
bool AddsFolderEntry(const tformat::InstallFile& r, const FileKindTraits& kind) {
  return !Permanent(r) && kind.removal != tformat::KindRemoval::kNever;
}

// Preparing the record's folder adds nothing to the removal list: the folder
// was made (or found) before, and offered to the list already if this
// record would offer it.
bool FolderSettled(const tformat::InstallFile& r, const FileKindTraits& kind, const RecordDestination& dest) {
  // Has to agree with PrepareFolder. If this said true where that function still adds an entry,
  // the folder would be listed ahead of records in flight. The installation directory is unknown
  // until its first record, which costs one drain.
  if (!dest.create_folder) return true;
  std::wstring folder = dest.path;
  qx::ParentFolder(folder);
  const auto known = CreatedFolders().find(qx::FoldPathCase(folder));
  if (known == CreatedFolders().end()) return false;
  return known->second.install_dir || known->second.listed || !AddsFolderEntry(r, kind);
}

// Empty when the folder is there; otherwise the error-log text, and the
// record is skipped.
std::wstring PrepareFolder(const tformat::InstallFile& r, const FileKindTraits& kind, const RecordDestination& dest,
                           const DestinationFolders& folders) {
  if (!dest.create_folder) return {};
  std::wstring folder = dest.path;
  qx::ParentFolder(folder);
  // Folded case lets C:\App\Sub and c:\app\sub share one entry.
  const std::wstring key = qx::FoldPathCase(folder);
  auto known = CreatedFolders().find(key);
  if (known != CreatedFolders().end() && known->second.install_dir) return {};
  if (known == CreatedFolders().end()) {
    // The installation directory is taken as present: it is neither created nor offered to the
    // removal list here.
    if (qx::SamePath(folder, folders.install_dir)) {
      CreatedFolders().emplace(key, FolderState{true, false});
      return {};
    }
    if (!qx::CreateFolderChain(folder)) {
      // Saved first, since the FileExists call below may change the last error.
      const DWORD error = GetLastError();
      const std::wstring reason = qx::FileExists(folder)
                                      ? L"Cannot create directory because there is a file with the same name."
                                      : qx::SystemErrorText(error);
      return GetString(tformat::kStrFolderNotCreated) + L" " + folder + L"\r\n" + reason + L"\r\n\r\nNot installed: " +
             dest.path + L"\r\n\r\n";
    }
    known = CreatedFolders().emplace(key, FolderState{}).first;
  }
  // Shared files' folders go when empty, also where the files are counted instead.
  if (AddsFolderEntry(r, kind)) {
    AddRemovalEntry(qx::ToNarrowPath(folder), kRemoveFolder);
    // Stays false while only permanent records have used the folder, so the first removable one
    // still makes FolderSettled ask for a drain.
    known->second.listed = true;
  }
  return {};
}

void AfterWrite(const DecodedRecord& record, const FileKindTraits& kind, const std::wstring& path,
                NarrowDestination& narrow, bool deferred, InstallLists& lists) {
  const InstalledRecord installed{record, path, deferred};
  InstallFileHandlers& handlers = FileHandlers();
  switch (kind.handling) {
    case KindHandling::kFont:
      // The flag is set only when the handler reports success. A handler that is not set is passed
      // over, here and below.
      if (handlers.font && handlers.font(installed)) lists.font_registered = true;
      break;
    case KindHandling::kDriver:
      // Only queued; InstallDrivers works through the list later.
      lists.drivers.push_back(narrow.get());
      break;
    case KindHandling::kPackage:
      if (handlers.package) handlers.package(installed);
      break;
    case KindHandling::kApplet:
      if (handlers.applet) handlers.applet(installed);
      break;
    // Servers and type libraries were put on their lists by AddToKindLists before the write.
    case KindHandling::kNone:
    case KindHandling::kServer:
    case KindHandling::kTypeLibrary:
      break;
  }
}

// What follows a write: `removal`, the file gets a removal entry once it is
// written (or will be, at the restart). `record` is null for a record written
// on a worker (its kind has nothing to follow the write).
RecordResult Follow(const WriteResult& written, const DecodedRecord* record, std::wstring_view name,
                    uint64_t bytes, const FileKindTraits& kind, const std::wstring& path, NarrowDestination& narrow,
                    bool removal, InstallLists& lists) {
  switch (written.outcome) {
    case WriteOutcome::kWritten:
      // Added only now, so that a file whose write failed is not listed for removal.
      if (removal) AddRemovalEntry(narrow.get(), kRemoveFile);
      if (Config().ProductFlagsLow & tformat::kLowLogEveryFile)
        LogWide(std::wstring(FileNamePart(name)) + L" >>> " + path + L"\r\n");
      if (record) AfterWrite(*record, kind, path, narrow, false, lists);
      // Only a file that is in place enters this set. A deferred one adds its bytes to the total
      // but not its path.
      lists.installed.insert(PathKey(path));
      lists.installed_bytes += bytes;
      return {RecordOutcome::kWritten};
    case WriteOutcome::kDeferred:
      if (removal) AddRemovalEntry(narrow.get(), kRemoveFile);
      LogWide(written.message);
      lists.installed_bytes += bytes;
      // An applet is registered now; the file it names arrives at the restart.
      if (record && kind.handling == KindHandling::kApplet) AfterWrite(*record, kind, path, narrow, true, lists);
      return {RecordOutcome::kDeferred};
    case WriteOutcome::kCorrupt:
      return {RecordOutcome::kCorrupt, {}, written.corruption};
    case WriteOutcome::kFailed:
      break;
  }
  return {RecordOutcome::kFailed, written.message};
}

// The direct way, on the caller's thread. It passes the record on, so what follows by kind is done
// as well.
RecordResult WriteAndFollow(const DecodedRecord& record, FileData& data, const FileKindTraits& kind,
                            const std::wstring& path, NarrowDestination& narrow, bool existed, bool removal,
                            InstallLists& lists) {
  const tformat::InstallFile& r = record.stored;
  const WriteResult written = WriteInstallFile(path, data, r.Date, r.Attributes, existed);
  return Follow(written, &record, record.name, r.Data.size(), kind, path, narrow, removal, lists);
}

// A worker may write the file: a plain file (nothing follows its write by
// kind) that is not read back.
bool WritableAhead(const FileKindTraits& kind) {
  // The queue keeps only some of the record's fields, while the handlers run after a write need
  // the whole record.
  return kind.handling == KindHandling::kNone && !(Config().ProductFlagsLow & tformat::kLowVerifyWrites);
}

// Before a record adds to the log or the removal list, the records before it
// are finished.
void Finish(RecordsInFlight* in_flight) {
  if (in_flight) in_flight->Drain();
}

}  // namespace

// Until this is called, a folder seen once is taken to exist without another look at the disk. It
// is needed before a run whose folders may have been deleted or whose installation directory
// differs.
void ForgetCreatedFolders() { CreatedFolders().clear(); }

// Without a queue the record is finished, one way or the other, when this returns.
RecordResult InstallRecord(const DecodedRecord& record, FileData& data, const DestinationFolders& folders,
                           InstallLists& lists) {
  return InstallRecord(record, data, folders, lists, nullptr);
}

RecordResult InstallRecord(const DecodedRecord& record, FileData& data, const DestinationFolders& folders,
                           InstallLists& lists, RecordsInFlight* in_flight) {
  const RecordDestination dest = ResolveDestination(record, folders);
  if (dest.corruption) {
    // The results of earlier records are handed on before this one is reported.
    Finish(in_flight);
    return {RecordOutcome::kCorrupt, {}, dest.corruption};
  }
  // A destination still being written is looked at only once it is done.
  if (in_flight && in_flight->Writing(dest.path)) Finish(in_flight);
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
  if (!decision.log.empty() || !decision.write) Finish(in_flight);
  if (!decision.log.empty()) LogWide(decision.log);
  if (!decision.write) {
    // A file that is left alone can still get a removal entry if the decision says so.
    if (decision.removal_entry) AddRemovalEntry(narrow.get(), kRemoveFile);
    return {RecordOutcome::kKept};
  }

  // Placed behind the decision: a file that is kept asks for no shortcut.
  AddShortcutRequest(r, kind, dest.path, lists);
  // Must be asked before PrepareFolder, which changes the answer by entering the folder in the
  // map.
  if (in_flight && !FolderSettled(r, kind, dest)) Finish(in_flight);
  if (std::wstring error = PrepareFolder(r, kind, dest, folders); !error.empty())
    return {RecordOutcome::kFailed, std::move(error)};
  const bool existed = decision.tested && existing.exists;
  const bool removal = removable && !Permanent(r);
  // Only a file that does not replace a tested existing one goes to a worker, and only if its kind
  // and size allow it. No drain is needed, as its log line and removal entry wait for its turn in
  // the queue.
  if (in_flight && !existed && WritableAhead(kind) && RecordsInFlight::Takes(r.Data.size())) {
    // kWriting is not the final word: the real result comes later through `take_`.
    in_flight->Add(record, dest.path, existed, removal);
    return {RecordOutcome::kWriting};
  }
  // This record is written and entered at once, so the ones before it must be through first.
  Finish(in_flight);
  return WriteAndFollow(record, data, kind, dest.path, narrow, existed, removal, lists);
}

bool RecordsInFlight::Writing(const std::wstring& path) const {
  if (pending_.empty()) return false;
  // As the installed list tells files apart, without asking the file system.
  const std::wstring key = PathKey(path);
  for (const auto& p : pending_) {
    if (p->key == key) return true;
  }
  return false;
}

// Makes room by finishing the oldest records. The loop also stops at an empty queue, so a record
// larger than kMaxBytes would still be taken, alone.
void RecordsInFlight::Add(const DecodedRecord& record, const std::wstring& path, bool existed, bool removal) {
  const std::span<const uint8_t> data = record.stored.Data;
  while (!pending_.empty() && (pending_.size() >= kMaxRecords || bytes_ + data.size() > kMaxBytes)) FinishOldest();
  auto p = std::make_unique<Pending>();
  p->job.path = path;
  // Copied, because the record holds only a span and the caller may reuse the memory behind it
  // once InstallRecord returns.
  p->job.data.assign(data.begin(), data.end());
  p->job.date = record.stored.Date;
  p->job.attributes = record.stored.Attributes;
  p->name = record.name;
  p->key = PathKey(path);
  p->kind = record.stored.Kind;
  p->existed = existed;
  p->removal = removal;
  bytes_ += data.size();
  // The job must be complete by now, as a worker may start on it at once. It lives in a heap
  // object, so moving the pointer into the queue leaves its address unchanged.
  writers_.Submit(p->job);
  pending_.push_back(std::move(p));
}

void RecordsInFlight::FinishOldest() {
  std::unique_ptr<Pending> p = std::move(pending_.front());
  pending_.pop_front();
  bytes_ -= p->job.data.size();
  // The job's result may be read only after this wait.
  writers_.Wait(p->job);
  FileWriteJob& job = p->job;
  WriteResult written{WriteOutcome::kWritten, {}};
  // Anything but a clean first write goes through WriteInstallFile on this thread, with the kept
  // copy of the data and the first attempt's result. Deferral or failure is settled there.
  if (job.result.outcome != FirstWrite::kWritten) {
    BytesData bytes(job.data);
    written = WriteInstallFile(job.path, bytes, job.date, job.attributes, p->existed, job.result);
  }
  // Made anew from the job's path, since the one in InstallRecord is gone by now.
  NarrowDestination narrow(job.path);
  // Follow updates the lists before `take_` receives the result. The null record is sound because
  // WritableAhead admits only kinds without a handler.
  take_(Follow(written, nullptr, p->name, job.data.size(), tformat::KindTraits(p->kind), job.path, narrow, p->removal,
               lists_));
}

// Returns once every queued record has been finished and its result handed on; after the last
// record this brings in those still being written.
void RecordsInFlight::Drain() {
  while (!pending_.empty()) FinishOldest();
}

}  // namespace tess
