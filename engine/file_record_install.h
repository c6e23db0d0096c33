// One file record of the archive from its destination to the written file:
// list memberships, the overwrite decision, the folder, removal entries, the
// write and what follows it by kind.
#pragma once

#include <string>

#include "engine/decoded_record.h"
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

// Folders this run created (or found), so a folder is asked for once.
void ForgetCreatedFolders();

}  // namespace tess
