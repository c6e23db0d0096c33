/*
 * Holds a setup executable in memory so that tests can read, patch and rebuild the payload in its
 * setup section. Load finds the section and parses its header, and the other methods rely on the
 * offsets and header it stored. Patches go straight into the bytes, and Save writes them out.
 */
#include "tests/harness/setup_file.h"

#include <fstream>
#include <iterator>

#include "format/checksum.h"
#include "format/config_block.h"

namespace tharness {

std::optional<SetupFile> SetupFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  SetupFile f;
  f.bytes_.assign(std::istreambuf_iterator<char>(in), {});
  f.lookup_ = tformat::FindSetupSection(f.bytes_);
  if (f.lookup_.status != tformat::SetupLookupStatus::Found) return std::nullopt;
  f.section_offset_ = f.lookup_.Section().PointerToRawData;
  f.section_size_ = f.lookup_.Section().SizeOfRawData;
  // Must come before subspan, whose behaviour is undefined when the range runs past the end.
  if (f.section_offset_ + f.section_size_ > f.bytes_.size()) return std::nullopt;
  const auto parse = tformat::ParsePayloadHeader(
      std::span<const uint8_t>(f.bytes_).subspan(f.section_offset_, f.section_size_));
  if (parse.status != tformat::HeaderStatus::Ok) return std::nullopt;
  f.header_ = parse.header;
  return f;
}

bool SetupFile::Save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
  return bool(out);
}

// Field 0 is the start of the section; the numbered ones are 4 bytes each after the version text.
// With a 3-character version, field 1 is at +8 and field 2 at +12.
size_t SetupFile::HeaderFieldOffset(int field) const {
  if (field == 0) return section_offset_;
  return section_offset_ + 4 + header_.Version.size() + 1 + size_t(field - 1) * 4;
}

// Low byte first: 0x11223344 is stored as 44 33 22 11. The caller keeps at + 3 inside the file.
// header_ is not parsed again, so it keeps the loaded values after a header field is patched.
void SetupFile::PutU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i));
}

uint32_t SetupFile::GetU32(size_t at) const {
  return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
         uint32_t(bytes_[at + 3]) << 24;
}

std::vector<uint8_t> SetupFile::ConfigStream() const {
  const auto section = std::span<const uint8_t>(bytes_).subspan(section_offset_, section_size_);
  std::vector<uint8_t> stream;
  tformat::DecodeConfigBlock(tformat::ConfigBlockBytes(section, header_), header_, stream);
  return stream;
}

bool SetupFile::ReplaceConfigStream(const std::vector<uint8_t>& stream,
                                    std::optional<uint32_t> mask_checksum) {
  tformat::EncodedConfigBlock encoded;
  if (!tformat::EncodeConfigBlock(stream, std::nullopt, encoded)) return false;
  const uint32_t checksum = mask_checksum.value_or(encoded.checksum);
  // The first call takes off the mask made with the block's own checksum, the second puts on the
  // requested one; this relies on masking twice being the same as not masking.
  if (mask_checksum) {  // re-mask with the checksum asked for
    tformat::MaskConfigBlock(encoded.stored, encoded.checksum);
    tformat::MaskConfigBlock(encoded.stored, checksum);
  }
  // Copied while header_ still describes the old layout, since a config block of another size
  // moves the archive.
  const std::vector<uint8_t> archive(bytes_.begin() + long(archive_offset()),
                                     bytes_.begin() + long(archive_offset() + size_t(header_.ArchiveSize)));
  tformat::PayloadHeader h = header_;
  h.ConfigSize = uint32_t(encoded.stored.size());
  h.ConfigChecksum = checksum;
  h.PayloadSize = int32_t(h.Length() + h.ConfigSize + archive.size());
  std::vector<uint8_t> section = tformat::SerializePayloadHeader(h);
  section.insert(section.end(), encoded.stored.begin(), encoded.stored.end());
  section.insert(section.end(), archive.begin(), archive.end());
  // The section cannot grow. Returning here leaves bytes_ and header_ as they were.
  if (section.size() > section_size_) return false;
  // Zeros overwrite what a longer former payload left behind: 900 new bytes in a 1024-byte section
  // get 124 zeros.
  section.resize(section_size_, 0);
  std::copy(section.begin(), section.end(), bytes_.begin() + long(section_offset_));
  header_ = h;
  return true;
}

}  // namespace tharness
