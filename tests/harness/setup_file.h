// A built setup executable opened for inspection and deliberate damage:
// where its ".setup" section and header fields are, its configuration
// stream, and a way to store a changed stream back with consistent sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/payload_header.h"
#include "format/pe_image.h"

namespace tharness {

class SetupFile {
 public:
  static std::optional<SetupFile> Load(const std::string& path);
  bool Save(const std::string& path) const;

  std::vector<uint8_t>& bytes() { return bytes_; }
  const tformat::PayloadHeader& header() const { return header_; }
  size_t section_offset() const { return section_offset_; }  // PointerToRawData
  size_t section_size() const { return section_size_; }      // SizeOfRawData
  size_t config_block_offset() const { return section_offset_ + header_.Length(); }
  size_t archive_offset() const { return section_offset_ + header_.ArchiveOffset(); }
  uint16_t pe_offset() const { return lookup_.layout.PeOffset; }

  // File offset of a header field by its order in the header: 0 magic,
  // then after the version string 1 ProductFlags2, 2 configuration size,
  // 3 configuration checksum, 4 image checksum, 5 payload size, 6 block
  // count, 7 archive size, 8 archive checksum, 9 the block table.
  size_t HeaderFieldOffset(int field) const;
  void PutU32(size_t file_offset, uint32_t value);
  uint32_t GetU32(size_t file_offset) const;

  // The inflated configuration stream.
  std::vector<uint8_t> ConfigStream() const;
  // Stores `stream` as the configuration: compressed, masked with
  // `mask_checksum` (default: the stream's own checksum, which also goes into
  // the header), sizes fixed up. False when the section has no room.
  bool ReplaceConfigStream(const std::vector<uint8_t>& stream,
                           std::optional<uint32_t> mask_checksum = std::nullopt);

 private:
  std::vector<uint8_t> bytes_;
  tformat::SetupLookup lookup_;
  tformat::PayloadHeader header_;
  size_t section_offset_ = 0;
  size_t section_size_ = 0;
};

}  // namespace tharness
