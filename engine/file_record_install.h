// One file record of the archive from its destination to the written file:
// list memberships, the overwrite decision, the folder, removal entries, the
// write and what follows it by kind.
#pragma once

#include <string>

#include "engine/decoded_record.h"
#include "engine/install_lists.h"
#include "engine/record_destination.h"

namespace tess {

enum class RecordOutcome {
  kWritten,
  kDeferred,  // the file replaces the destination at the next restart
  kKept,      // not written: its overwrite mode or its kind's test kept what is there
  kFailed,    // not written: `error` says why
  kCorrupt,   // the record names no destination: `corruption` says which
};

struct RecordResult {
  RecordOutcome outcome = RecordOutcome::kWritten;
  std::wstring error{};  // kFailed: the text for the error log
  int corruption = 0;  // kCorrupt
};

// Writes the running log, the removal list and `lists`; what the run must
// learn (a failure, a restart, a damaged record) is the result.
RecordResult InstallRecord(const DecodedRecord& record, const DestinationFolders& folders, InstallLists& lists);

// Folders this run created (or found), so a folder is asked for once.
void ForgetCreatedFolders();

}  // namespace tess
