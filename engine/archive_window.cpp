/*
 * Shows parts of a file through one mapped view that moves on demand. View answers from the
 * current window when the part lies wholly inside, and otherwise has Map replace it, which makes
 * spans handed out earlier invalid. The mapping object is made once, at first need.
 */
#include "engine/archive_window.h"

#include <algorithm>

namespace tess {
namespace {

uint64_t AllocationGranularity() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwAllocationGranularity ? info.dwAllocationGranularity : 0x10000;
}

}  // namespace

ArchiveWindow::ArchiveWindow(HANDLE file, uint64_t offset, uint64_t size, FailureHandler on_failure,
                             size_t window_size)
    : file_(file), base_(offset), size_(size), on_failure_(on_failure), window_size_(window_size) {}

std::span<const uint8_t> ArchiveWindow::View(uint64_t offset, size_t length) {
  if (length == 0) return {};
  const uint64_t at = base_ + offset;
  if (!view_ || at < view_start_ || at + length > view_start_ + view_size_) {
    if (!Map(at, length)) return {};
  }
  return {static_cast<const uint8_t*>(view_.get()) + (at - view_start_), length};
}

bool ArchiveWindow::Map(uint64_t file_offset, size_t length) {
  view_.reset();  // the old window goes first: two would count twice
  if (!mapping_) {
    mapping_.reset(CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping_) return MapFailed();
  }
  // A view must start at a multiple of the granularity. With 65536, offset 70000 maps from 65536,
  // and View adds the 4464 back.
  const uint64_t start = file_offset - file_offset % AllocationGranularity();
  // Reaches to the end of the request or of a full window, whichever is later, but not past the
  // data's end.
  const uint64_t end = std::min(std::max(file_offset + length, start + window_size_), base_ + size_);
  view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, DWORD(start >> 32), DWORD(start),
                            SIZE_T(end - start)));
  if (!view_) return MapFailed();
  view_start_ = start;
  view_size_ = size_t(end - start);
  return true;
}

bool ArchiveWindow::MapFailed() {
  failed_ = true;
  if (on_failure_) on_failure_(int64_t(size_), int64_t(base_));
  return false;
}

}  // namespace tess
