// Whether a file record replaces what is at its destination: the overwrite
// mode of its flags and the tests by kind (dates for shared files and fonts,
// version and date for system files and newer-only files), with the log line
// each decision leaves. Pure: the facts about the existing file come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/config_record.h"
#include "format/file_record.h"

namespace tess {

// What is known about the file at the destination.
struct ExistingFile {
  bool exists = false;
  std::optional<tformat::StoredDate> date;  // its last-write time (UTC), when readable
  std::string version;                      // "FileVersion" of its version resource (UTF-8), or empty
};

struct ReplacementDecision {
  bool write = false;
  bool removal_entry = false;  // a removal entry is due although the file is not written
  bool tested = false;         // the existence test ran (the `existed` of the writer)
  std::wstring log;            // the line for the running log, may be empty
};

// What a record is allowed to do beyond the tests.
struct RecordFacts {
  uint32_t kind = 0;   // tformat::FileKind, or a value that names none
  uint32_t flags = 0;  // the record's flags word
  std::string version;  // the record's title, a version text (UTF-8) for the version-tested kinds
  tformat::StoredDate date;
  bool removable = false;  // gets removal entries
  bool removable_media = false;
};

// Which facts about the existing file a decision needs, so that only those
// are asked of the file system.
struct ExistingFacts {
  bool existence = false;
  bool date = false;
  bool version = false;
};
ExistingFacts NeededFacts(uint32_t kind, uint32_t flags);

// `destination` is the path as shown in the log lines.
ReplacementDecision DecideReplacement(const RecordFacts& record, const ExistingFile& existing,
                                      std::wstring_view destination);

}  // namespace tess
