// The archive's bytes seen through windows of the program's own file. Only
// the window in use is mapped, so an archive of hundreds of megabytes never
// counts whole towards the process's memory, and nothing is copied.
#pragma once

#include "corelib/handles.h"
#include "corelib/win.h"
#include "format/archive.h"

#include <cstdint>
#include <span>

namespace tess {

class ArchiveWindow final : public tformat::ArchiveSource {
 public:
  // Bytes of at least this many are mapped at a time (requests that need
  // more get a window of their own size).
  static constexpr size_t kWindowSize = 16u << 20;

  // Called when a part of the file cannot be mapped: the size and the file
  // offset of the archive. Expected not to return; if it does, the view
  // comes back empty.
  using FailureHandler = void (*)(int64_t size, int64_t offset);

  // `size` bytes at file offset `offset` of `file`, which must stay open.
  ArchiveWindow(HANDLE file, uint64_t offset, uint64_t size, FailureHandler on_failure);

  uint64_t Size() const override { return size_; }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override;

 private:
  bool Map(uint64_t file_offset, size_t length);
  bool Failed();

  HANDLE file_;
  uint64_t base_;
  uint64_t size_;
  FailureHandler on_failure_;
  qx::UniqueHandle mapping_;
  qx::UniqueMappedView view_;
  uint64_t view_start_ = 0;  // file offset of the mapped window
  size_t view_size_ = 0;
};

}  // namespace tess
