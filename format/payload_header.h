// The ".setup" section of a setup executable:
//
//   +0   u32  magic 0xA4F23DE5
//        char version[]  the engine's own (format/version.h), NUL-terminated
//        u32  ProductFlags2
//        u32  configuration size          1..0x31FFFFF
//        u32  configuration checksum      of the inflated stream; also the mask
//        u32  image checksum              of the file prefix (pe_image.h)
//        i32  payload size                header + configuration + archive
//        i32  block count                 = number of file records
//        i32  archive size
//        u32  archive checksum
//        i32  block table[block count]    data size of each file record
//        u8   key[8]                      only with ProductFlags2 0x1000
//        ...  configuration block         masked or enciphered zlib stream
//        ...  archive data                stored blocks (archive.h)
//
// All integers little-endian, no padding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/product_flags.h"
#include "format/version.h"

namespace tformat {

inline constexpr uint32_t kPayloadMagic = 0xA4F23DE5u;
inline constexpr std::string_view kPayloadVersion = kEngineVersion;
inline constexpr uint32_t kMaxConfigSize = 0x31FFFFFu;
inline constexpr int32_t kMaxBlockTableEntry = 0x40000000;

struct PayloadHeader {
  std::string Version{kPayloadVersion};
  uint32_t ProductFlags2 = 0;
  uint32_t ConfigSize = 0;
  uint32_t ConfigChecksum = 0;
  uint32_t ImageChecksum = 0;
  int32_t PayloadSize = 0;
  int32_t ArchiveSize = 0;
  uint32_t ArchiveChecksum = 0;
  std::vector<int32_t> BlockTable;  // its size is the block count
  std::optional<std::array<uint8_t, 8>> CipherKey;  // present with kFlags2Enciphered

  bool Enciphered() const { return (ProductFlags2 & kFlags2Enciphered) != 0; }
  // Bytes from the start of the section to the configuration block.
  size_t Length() const;
  // Offset of the archive data in the section.
  size_t ArchiveOffset() const { return Length() + ConfigSize; }
};

enum class HeaderStatus {
  Ok,
  Corrupt,          // `corruption` holds the code
  VersionMismatch,  // `header.Version` holds the version found
};

struct HeaderParse {
  HeaderStatus status = HeaderStatus::Ok;
  int corruption = 0;
  PayloadHeader header;
};

// Reads the header at the start of `section`, checking each field in order
// (20, version, 22, 45, 27, 29, 28). A block table running past the section is
// corruption 28.
HeaderParse ParsePayloadHeader(std::span<const uint8_t> section);

// The configuration block's stored bytes from a parsed section; what lies past
// the section is missing (and then fails inflation or the checksum).
std::span<const uint8_t> ConfigBlockBytes(std::span<const uint8_t> section, const PayloadHeader& header);

// The header bytes as ParsePayloadHeader reads them. Sizes and checksums are
// taken as given; the caller fills them in.
std::vector<uint8_t> SerializePayloadHeader(const PayloadHeader& header);

}  // namespace tformat
