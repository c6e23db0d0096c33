/*
 * Reads and writes the header in one field order, and computes its length from the same layout. A
 * change to the layout has to be made in the parser, the serializer and the length together, or
 * the configuration block is looked for at the wrong offset. Parsing stops at the first field that
 * fails, with the fields read so far left in the result.
 */
#include "format/payload_header.h"

#include "format/corruption.h"
#include "format/stream_reader.h"
#include "format/stream_writer.h"

namespace tformat {

size_t PayloadHeader::Length() const {
  // Magic, version with its NUL, eight 32-bit fields, table and key: a version of 5 characters, 3
  // blocks and a key give 4 + 5 + 1 + 32 + 12 + 8 = 62.
  return 4 + Version.size() + 1 + 4 * 8 + 4 * BlockTable.size() + (Enciphered() ? 8 : 0);
}

HeaderParse ParsePayloadHeader(std::span<const uint8_t> section) {
  HeaderParse result;
  PayloadHeader& h = result.header;
  auto corrupt = [&](int code) {
    result.status = HeaderStatus::Corrupt;
    result.corruption = code;
    return result;
  };
  StreamReader in(section);
  uint32_t magic = 0;
  in.U32(magic);
  if (magic != kPayloadMagic) return corrupt(kBadMagic);
  in.Z8(h.Version);
  // Tested before the later fields, so another version is reported as such and not as corruption.
  if (h.Version != kPayloadVersion) {
    result.status = HeaderStatus::VersionMismatch;
    return result;
  }
  in.U32(h.ProductFlags2);
  in.U32(h.ConfigSize);
  if (h.ConfigSize < 1 || h.ConfigSize > kMaxConfigSize) return corrupt(kConfigSizeRange);
  in.U32(h.ConfigChecksum);
  in.U32(h.ImageChecksum);
  in.I32(h.PayloadSize);
  if (h.PayloadSize < 0) return corrupt(kNegativePayloadSize);
  int32_t blockCount = 0;
  in.I32(blockCount);
  if (blockCount < 0) return corrupt(kNegativeBlockCount);
  in.I32(h.ArchiveSize);
  if (h.ArchiveSize < 0) return corrupt(kNegativeArchiveSize);
  in.U32(h.ArchiveChecksum);
  // Entries past the section are not entries; also bounds the allocation.
  if (size_t(blockCount) > in.Remaining() / 4) return corrupt(kBlockTableEntryRange);
  // The count is bounded by now: 40 bytes left allow at most 10 entries.
  h.BlockTable.resize(size_t(blockCount));
  for (auto& entry : h.BlockTable) {
    in.I32(entry);
    if (entry < 0 || entry > kMaxBlockTableEntry) return corrupt(kBlockTableEntryRange);
  }
  if (h.Enciphered()) {
    std::array<uint8_t, 8> key{};
    in.Bytes(key.data(), key.size());
    h.CipherKey = key;
  }
  return result;
}

std::span<const uint8_t> ConfigBlockBytes(std::span<const uint8_t> section, const PayloadHeader& header) {
  // Clamping the start first keeps the subtraction below from wrapping. With a 62-byte header and
  // a configuration size of 50, a section of 100 bytes yields 38.
  const size_t start = std::min(header.Length(), section.size());
  const size_t size = std::min<size_t>(header.ConfigSize, section.size() - start);
  return section.subspan(start, size);
}

std::vector<uint8_t> SerializePayloadHeader(const PayloadHeader& header) {
  std::vector<uint8_t> bytes;
  StreamWriter out(bytes);
  out.U32(kPayloadMagic);
  out.Z8(header.Version);
  out.U32(header.ProductFlags2);
  out.U32(header.ConfigSize);
  out.U32(header.ConfigChecksum);
  out.U32(header.ImageChecksum);
  out.I32(header.PayloadSize);
  out.I32(int32_t(header.BlockTable.size()));
  out.I32(header.ArchiveSize);
  out.U32(header.ArchiveChecksum);
  for (int32_t entry : header.BlockTable) out.I32(entry);
  if (header.Enciphered()) {
    // The flag decides, not the key: a flagged header without a key still gets eight bytes, so its
    // size agrees with Length().
    const std::array<uint8_t, 8> key = header.CipherKey.value_or(std::array<uint8_t, 8>{});
    out.Bytes(key.data(), key.size());
  }
  return bytes;
}

}  // namespace tformat
