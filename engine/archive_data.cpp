#include "engine/archive_data.h"

#include <algorithm>
#include <cstdio>

#include "app/exit_procedures.h"
#include "format/checksum.h"
#include "format/corruption.h"
#include "payload/corruption_failure.h"
#include "payload/installer_config.h"

namespace tess {
namespace {

[[noreturn]] void ArchiveReadFailed(int64_t size, int64_t position) {
  wchar_t text[128];
  swprintf(text, 128, L"Error code 2: failed to read archive data\r\nsize=%d pos=%d", int(size), int(position));
  FatalMessage(text);
}

bool ReadFrom(HANDLE file, int64_t offset, std::vector<uint8_t>& out) {
  LARGE_INTEGER pos;
  pos.QuadPart = offset;
  if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
  for (size_t done = 0; done < out.size();) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(out.size() - done, 1u << 24));
    if (!ReadFile(file, out.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

ArchiveData ArchiveData::Load(HANDLE own_file) {
  const PayloadInfo& info = Payload();
  ArchiveData archive;
  if (Config().ArchiveFromFile) {
    const int64_t offset = int64_t(info.section_file_offset) + info.archive_offset;
    LARGE_INTEGER file_size{};
    GetFileSizeEx(own_file, &file_size);
    const int64_t length = std::max<int64_t>(file_size.QuadPart - offset, 0);
    archive.owned_.resize(size_t(length));
    if (!ReadFrom(own_file, offset, archive.owned_)) ArchiveReadFailed(length, offset);
    archive.bytes_ = archive.owned_;
    return archive;
  }
  // Never past the section's stored bytes: a header that claims more gives 46, not a fault.
  const int64_t in_section = int64_t(info.section_raw_size) - int64_t(info.archive_offset);
  const int64_t length =
      std::clamp<int64_t>(int64_t(info.payload_size) - int64_t(info.archive_offset), 0, std::max<int64_t>(in_section, 0));
  archive.bytes_ = {info.section + info.archive_offset, size_t(length)};
  return archive;
}

ArchiveData ArchiveData::FromBytes(std::span<const uint8_t> bytes) {
  ArchiveData archive;
  archive.bytes_ = bytes;
  return archive;
}

void ArchiveData::CheckLength() const {
  if (int64_t(bytes_.size()) != int64_t(Payload().archive_size)) CorruptionFailure(tformat::kArchiveLength);
}

void ArchiveData::CheckChecksum() const {
  if (tformat::ConfigChecksum(bytes_.data(), bytes_.size()) != Payload().archive_checksum)
    CorruptionFailure(tformat::kArchiveChecksum);
}

}  // namespace tess
