// Expands the project's file sets into the archive's file records, in a fixed
// order: file sets in project order, each set's matches sorted by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "builder/build_error.h"
#include "builder/project.h"
#include "format/archive.h"

namespace tbuild {

struct CollectedFile {
  std::filesystem::path source;
  uint64_t size = 0;
  SourcePosition where;  // the include pattern that matched it
  tformat::InstallFile record;  // everything but Data
};

// Refuses names and destinations the installer could not install (see
// install_targets.h), naming the include pattern that matched the file.
Result<std::vector<CollectedFile>> CollectFiles(const Project& project);

// The file's modification time in UTC, as the record stores it.
tformat::StoredDate StoredDateOf(std::filesystem::file_time_type time);

}  // namespace tbuild
