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
  // offset of the archive. Expected not to return; if it does, or there is
  // none (a worker thread's window, which leaves the verdict to the main
  // thread), the view comes back empty and Failed() says so.
  using FailureHandler = void (*)(int64_t size, int64_t offset);

  // `size` bytes at file offset `offset` of `file`, which must stay open;
  // windows of at least `window_size` bytes.
  ArchiveWindow(HANDLE file, uint64_t offset, uint64_t size, FailureHandler on_failure,
                size_t window_size = kWindowSize);

  uint64_t Size() const override { return size_; }
  std::span<const uint8_t> View(uint64_t offset, size_t length) override;
  bool Failed() const override { return failed_; }

 private:
  bool Map(uint64_t file_offset, size_t length);
  bool MapFailed();

  HANDLE file_;
  uint64_t base_;
  uint64_t size_;
  FailureHandler on_failure_;
  size_t window_size_;
  bool failed_ = false;
  qx::UniqueHandle mapping_;
  qx::UniqueMappedView view_;
  uint64_t view_start_ = 0;  // file offset of the mapped window
  size_t view_size_ = 0;
};

}  // namespace tess
