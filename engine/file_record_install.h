// One file record of the archive from its destination to the written file:
// list memberships, the overwrite decision, the folder, removal entries, the
// write and what follows it by kind.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "engine/decoded_record.h"
#include "engine/file_writers.h"
#include "engine/install_lists.h"
#include "engine/record_destination.h"
#include "engine/write_install_file.h"

namespace tess {

enum class RecordOutcome {
  kWritten,
  kDeferred,  // the file replaces the destination at the next restart
  kKept,      // not written: its overwrite mode or its kind's test kept what is there
  kFailed,    // not written: `error` says why
  kCorrupt,   // the record names no destination, or its data are damaged: `corruption` says which
  kWriting,   // its file is being written on a worker: RecordsInFlight hands the result over later
};

struct RecordResult {
  RecordOutcome outcome = RecordOutcome::kWritten;
  std::wstring error{};  // kFailed: the text for the error log
  int corruption = 0;  // kCorrupt
};

// Writes the running log, the removal list and `lists`; what the run must
// learn (a failure, a restart, a damaged record) is the result. `data`: the
// record's file contents. Only a file that was written (or is to be, at the
// restart) gets its removal entry.
RecordResult InstallRecord(const DecodedRecord& record, FileData& data, const DestinationFolders& folders,
                           InstallLists& lists);

// Records whose new files are being written on worker threads. They are
// finished (the result taken, the removal entry, the log line) in archive
// order, and before anything a later record adds to the log or the removal
// list, so the run's logs and lists are what one thread makes of them.
// Memory is bounded: at most kMaxRecords records and kMaxBytes of their data
// (a copy each). Larger files are written on the main thread: their writing
// costs far more than the per-file round trips the writers overlap.
class RecordsInFlight {
 public:
  static constexpr size_t kMaxRecords = 32;
  static constexpr size_t kMaxRecordBytes = 512u << 10;
  static constexpr size_t kMaxBytes = 2u << 20;
  // What the run makes of a record's result; `take` may end the run.
  using Take = void (*)(RecordResult result);

  RecordsInFlight(FileWriters& writers, InstallLists& lists, Take take)
      : writers_(writers), lists_(lists), take_(take) {}
  // The writers must be stopped first when records are left.
  ~RecordsInFlight() = default;
  RecordsInFlight(const RecordsInFlight&) = delete;
  RecordsInFlight& operator=(const RecordsInFlight&) = delete;

  // Finishes every record in flight, in order.
  void Drain();
  static bool Takes(size_t bytes) { return bytes <= kMaxRecordBytes; }
  bool Writing(const std::wstring& path) const;

 private:
  struct Pending {
    FileWriteJob job;
    std::wstring name;  // the record's source name, for the per-file log line
    std::wstring key;   // PathKey of the destination
    uint32_t kind = 0;
    bool existed = false;
    bool removal = false;
  };
  friend RecordResult InstallRecord(const DecodedRecord&, FileData&, const DestinationFolders&, InstallLists&,
                                    RecordsInFlight*);
  // Hands the write of `record`'s whole data at `path` to a writer.
  void Add(const DecodedRecord& record, const std::wstring& path, bool existed, bool removal);
  void FinishOldest();

  FileWriters& writers_;
  InstallLists& lists_;
  Take take_;
  std::deque<std::unique_ptr<Pending>> pending_;
  size_t bytes_ = 0;
};

// The same, where a new file may be written on a worker: `in_flight` is null
// when the record's data is not whole in memory or no writer runs.
RecordResult InstallRecord(const DecodedRecord& record, FileData& data, const DestinationFolders& folders,
                           InstallLists& lists, RecordsInFlight* in_flight);

// Folders this run created (or found), so a folder is asked for once.
void ForgetCreatedFolders();

}  // namespace tess
