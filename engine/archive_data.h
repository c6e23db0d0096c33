// The archive data of the payload: the ".setup" section's bytes after the
// configuration, or (ArchiveFromFile) everything from there to the end of the
// program's own file; checked for its length and its checksum. The bytes are
// seen through windows of the file, never held whole.
#pragma once

#include "corelib/win.h"
#include "engine/archive_window.h"
#include "format/archive.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tess {

// The configuration checksum of all of `source`'s bytes, taken window by window.
uint32_t ArchiveChecksum(tformat::ArchiveSource& source);

class ArchiveData {
 public:
  // Windows of `own_file`, which stays open for the whole run; a part that
  // cannot be mapped ends the run with "Error code 2".
  static ArchiveData Load(HANDLE own_file);
  // `length` bytes at `offset` of `file`, which stays open.
  static ArchiveData FromFile(HANDLE file, uint64_t offset, uint64_t length, ArchiveWindow::FailureHandler on_failure);
  // For tests: bytes the caller keeps alive.
  static ArchiveData FromBytes(std::span<const uint8_t> bytes);

  uint64_t size() const { return source_->Size(); }
  // Views for the archive reader.
  tformat::ArchiveSource& source() const { return *source_; }
  // Views of the same bytes for another thread. Its windows are smaller, and
  // a part that cannot be mapped leaves it Failed() instead of ending the
  // run: the main thread's own view then meets the fault and reports it.
  std::unique_ptr<tformat::ArchiveSource> AnotherView() const;

  // tformat::kArchiveLength when the length is not the header's archive size, else 0.
  [[nodiscard]] int CheckLength() const;
  // tformat::kArchiveChecksum when the checksum is not the header's archive
  // checksum, else 0. The sum of words is the same in any order, so
  // `threads` threads sum parts of the archive at once.
  [[nodiscard]] int CheckChecksum(unsigned threads = 1) const;
  uint32_t Checksum(unsigned threads) const;

 private:
  std::unique_ptr<tformat::ArchiveSource> source_;
  // What AnotherView needs: the file's part, or the bytes.
  HANDLE file_ = nullptr;
  uint64_t offset_ = 0;
  std::span<const uint8_t> bytes_;
};

}  // namespace tess
