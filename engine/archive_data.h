// The archive data of the payload: used in place in the mapped ".setup"
// section, or read from the program's own file when the configuration says
// so; checked for its length and its checksum.
#pragma once

#include "corelib/win.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tess {

class ArchiveData {
 public:
  // In place, or (ArchiveFromFile) read from `own_file`; a failed read ends
  // the run with "Error code 2".
  static ArchiveData Load(HANDLE own_file);
  // For tests: bytes the caller keeps alive.
  static ArchiveData FromBytes(std::span<const uint8_t> bytes);

  std::span<const uint8_t> bytes() const { return bytes_; }

  // Corruption 46 when the length is not the header's archive size.
  void CheckLength() const;
  // Corruption 55 when the checksum is not the header's archive checksum.
  void CheckChecksum() const;

 private:
  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
};

}  // namespace tess
