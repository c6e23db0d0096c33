// Whether a file record replaces what is at its destination: the overwrite
// mode of its flags and the tests by kind (dates for shared files and fonts,
// version and date for system files and newer-only files), with the log line
// each decision leaves. Pure: the facts about the existing file come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/config_record.h"

namespace tess {

// What is known about the file at the destination.
struct ExistingFile {
  bool exists = false;
  std::optional<tformat::StoredDate> date;  // its last-write time (UTC), when readable
  std::string version;                      // "FileVersion" of its version resource, or empty
};

struct ReplacementDecision {
  bool write = false;
  bool removal_entry = false;  // a removal entry is due although the file is not written
  bool tested = false;         // the existence test ran (the `existed` of the writer)
  std::string log;             // the line for the running log (UTF-8), may be empty
};

// What a record is allowed to do beyond the tests.
struct RecordFacts {
  uint32_t kind = 0;
  uint32_t flags = 0;
  std::string version;  // the record's title, a version text for kinds 6 to 9
  tformat::StoredDate date;
  bool removable = false;  // gets removal entries
  bool removable_media = false;
};

inline constexpr uint32_t kFlagPermanent = 0x20;
inline constexpr uint32_t kOverwriteModeMask = 0x1C;

// `destination` is the path as shown in the log lines (UTF-8).
ReplacementDecision DecideReplacement(const RecordFacts& record, const ExistingFile& existing,
                                      const std::string& destination);

}  // namespace tess
