#include "engine/archive_data.h"

#include <algorithm>
#include <cstdio>

#include "run/exit_procedures.h"
#include "engine/archive_window.h"
#include "format/checksum.h"
#include "format/corruption.h"
#include "payload/installer_config.h"

namespace tess {
namespace {

[[noreturn]] void ArchiveReadFailed(int64_t size, int64_t position) {
  wchar_t text[128];
  swprintf(text, 128, L"Error code 2: failed to read archive data\r\nsize=%d pos=%d", int(size), int(position));
  FatalMessage(text);
}

int64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

}  // namespace

uint32_t ArchiveChecksum(tformat::ArchiveSource& source) {
  tformat::ChecksumAccumulator sum;
  const uint64_t size = source.Size();
  for (uint64_t at = 0; at < size;) {
    const size_t part = size_t(std::min<uint64_t>(size - at, ArchiveWindow::kWindowSize));
    sum.Add(source.View(at, part));
    at += part;
  }
  return sum.Result();
}

ArchiveData ArchiveData::Load(HANDLE own_file) {
  const PayloadInfo& info = Payload();
  const int64_t offset = int64_t(info.section_file_offset) + info.archive_offset;
  int64_t length = 0;
  if (Config().ArchiveFromFile) {
    length = std::max<int64_t>(FileSize(own_file) - offset, 0);
  } else {
    // Never past the section's stored bytes: a header that claims more gives 46, not a fault.
    const int64_t in_section = int64_t(info.section_raw_size) - int64_t(info.archive_offset);
    length = std::clamp<int64_t>(int64_t(info.payload_size) - int64_t(info.archive_offset), 0,
                                 std::max<int64_t>(in_section, 0));
  }
  ArchiveData archive;
  archive.source_ = std::make_unique<ArchiveWindow>(own_file, uint64_t(offset), uint64_t(length), ArchiveReadFailed);
  return archive;
}

ArchiveData ArchiveData::FromBytes(std::span<const uint8_t> bytes) {
  ArchiveData archive;
  archive.source_ = std::make_unique<tformat::MemoryArchiveSource>(bytes);
  return archive;
}

int ArchiveData::CheckLength() const {
  return int64_t(size()) != int64_t(Payload().archive_size) ? tformat::kArchiveLength : tformat::kOk;
}

int ArchiveData::CheckChecksum() const {
  return ArchiveChecksum(*source_) != Payload().archive_checksum ? tformat::kArchiveChecksum : tformat::kOk;
}

}  // namespace tess
