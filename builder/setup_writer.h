// Puts a setup executable together: the stub with a new ".setup" section
// holding the payload header, the configuration block and the archive data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/archive_builder.h"
#include "builder/build_error.h"
#include "builder/project.h"

namespace tbuild {

// The setup file in its pieces, in file order.
struct SetupParts {
  std::vector<uint8_t> prefix;  // the stub with the new section header, up to the section's data
  std::vector<uint8_t> header;
  std::vector<uint8_t> config;  // the stored configuration block
  std::vector<std::vector<uint8_t>> archive;  // stored blocks, unless streamed
  bool archiveStreamed = false;
  uint64_t archiveSize = 0;
  uint64_t padding = 0;         // zero bytes that fill the section to its aligned size
  size_t fileCount = 0;
  uint64_t inputBytes = 0;

  std::vector<uint8_t> Join() const;
  uint64_t Size() const {
    return prefix.size() + header.size() + config.size() + archiveSize + padding;
  }
};

// Receives the archive while it is being built, when its place in the file is
// known in advance (not with archive_from_file): the builder then never holds
// the whole archive, and writing overlaps compression.
class ArchiveStream {
 public:
  virtual ~ArchiveStream() = default;
  virtual Status Begin(uint64_t fileOffset) = 0;
  virtual Status Block(std::vector<uint8_t>& block) = 0;
};

struct AssembleOptions {
  unsigned threads = 1;
  ArchiveProgress progress;
  ArchiveStream* stream = nullptr;
};

// The configuration as it is written: the project's record with the flag
// bits that follow from the build settings.
tformat::InstallerConfig EffectiveConfig(const Project& project);
uint32_t EffectiveFlags2(const Project& project);

Result<SetupParts> AssembleSetup(const Project& project, std::vector<uint8_t> stub,
                                 const std::string& stubName, const AssembleOptions& options);
// With the project's files already collected (CollectFiles).
Result<SetupParts> AssembleSetup(const Project& project, const std::vector<CollectedFile>& files,
                                 std::vector<uint8_t> stub, const std::string& stubName,
                                 const AssembleOptions& options);

struct BuildOptions {
  std::filesystem::path stub;
  std::filesystem::path output;
  unsigned threads = 0;  // 0: every core
  bool progress = true;  // on stderr, for large products
  ArchiveProgress onProgress;  // also told, on the building thread, as file data is read
};

Result<SetupParts> BuildSetupFile(const Project& project, const BuildOptions& options);

}  // namespace tbuild
