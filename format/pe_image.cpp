/*
 * Walks the PE headers to the section table and records the offsets it finds, then uses them to
 * cut the payload section out of the program. The derivation edits the image at the recorded
 * offsets, so the lookup must come from the same file as the image. The checksum needs the
 * recorded PE offset too.
 */
#include "format/pe_image.h"

#include <cstring>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

constexpr size_t kSectionEntrySize = 40;

uint32_t U32At(std::span<const uint8_t> bytes, size_t offset) {
  uint8_t b[4] = {};
  // Taking a subspan beyond the end is undefined, so such an offset reads from an empty span
  // instead.
  StreamReader in(bytes.size() > offset ? bytes.subspan(offset) : std::span<const uint8_t>{});
  in.Bytes(b, 4);
  return LoadU32(b);
}

uint16_t U16At(std::span<const uint8_t> bytes, size_t offset) { return uint16_t(U32At(bytes, offset)); }

PeSection SectionAt(std::span<const uint8_t> head, size_t offset) {
  // The ninth byte stays zero and ends a name that fills all eight. The caller has checked that
  // the whole entry lies inside the head.
  char name[9] = {};
  std::memcpy(name, head.data() + offset, 8);
  PeSection s;
  s.Name = name;
  s.VirtualSize = U32At(head, offset + 8);
  s.VirtualAddress = U32At(head, offset + 12);
  s.SizeOfRawData = U32At(head, offset + 16);
  s.PointerToRawData = U32At(head, offset + 20);
  return s;
}

}  // namespace

SetupLookup FindSetupSection(std::span<const uint8_t> head) {
  SetupLookup result;
  PeLayout& pe = result.layout;
  auto corrupt = [&](int code) {
    result.status = SetupLookupStatus::Corrupt;
    result.corruption = code;
    return result;
  };
  pe.PeOffset = U16At(head, 60);
  if (pe.PeOffset < 64 || pe.PeOffset > 4096) return corrupt(kPeOffsetRange);
  pe.NumberOfSections = U16At(head, pe.PeOffset + 6u);
  if (pe.NumberOfSections < 4 || pe.NumberOfSections > 99) return corrupt(kSectionCountRange);
  pe.SizeOfOptionalHeader = U16At(head, pe.PeOffset + 20u);
  // 24 is the 4-byte signature plus the 20-byte file header: a PE offset of 128 and an optional
  // header of 224 put the table at 376.
  pe.SectionTableOffset = size_t(pe.PeOffset) + 24 + pe.SizeOfOptionalHeader;
  for (size_t i = 0; i < pe.NumberOfSections; ++i) {
    const size_t offset = pe.SectionTableOffset + i * kSectionEntrySize;
    // The list can thus be shorter than NumberOfSections, which is why the search below goes by
    // the list's own size.
    if (offset + kSectionEntrySize > head.size()) break;
    pe.Sections.push_back(SectionAt(head, offset));
  }
  for (size_t i = 0; i < pe.Sections.size(); ++i) {
    if (pe.Sections[i].Name != kSetupSectionName) continue;
    result.index = i;
    if (pe.Sections[i].PointerToRawData == 0) return corrupt(kSetupRawPointerZero);
    result.status = SetupLookupStatus::Found;
    return result;
  }
  result.status = SetupLookupStatus::Missing;
  return result;
}

uint32_t ImageChecksum(std::span<const uint8_t> prefix, uint16_t peOffset) {
  // A prefix that ends earlier leaves zero bytes to sum; without the clamp the length would wrap.
  const size_t from = std::min(prefix.size(), size_t(peOffset) + 92);
  return ConfigChecksum(prefix.data() + from, prefix.size() - from);
}

bool DeriveUninstallerImage(std::vector<uint8_t>& image, std::span<const uint8_t> trailing,
                            const SetupLookup& lookup) {
  if (lookup.status != SetupLookupStatus::Found) return false;
  const PeLayout& pe = lookup.layout;
  const size_t count = pe.NumberOfSections;
  const size_t tableEnd = pe.SectionTableOffset + count * kSectionEntrySize;
  // The table, plus the entry-sized bytes after it that fill the vacated slot.
  if (tableEnd + kSectionEntrySize > image.size() || size_t(pe.PeOffset) + 84 > image.size()) {
    return false;
  }
  const uint32_t rawSize = lookup.Section().SizeOfRawData;
  image.insert(image.end(), trailing.begin(), trailing.end());
  // Taken after the insertion, which may move the buffer.
  uint8_t* base = image.data();
  StoreU16(base + pe.PeOffset + 6, uint16_t(count - 1));
  StoreU32(base + pe.PeOffset + 32, LoadU32(base + pe.PeOffset + 32) - rawSize);
  StoreU32(base + pe.PeOffset + 80, LoadU32(base + pe.PeOffset + 80) - rawSize);
  const size_t setupEntry = pe.SectionTableOffset + lookup.index * kSectionEntrySize;
  // Source and target overlap, hence memmove. With 5 sections and ".setup" at index 3, 80 bytes
  // move: entry 4 goes to slot 3, and the 40 bytes after the table fill slot 4.
  std::memmove(base + setupEntry, base + setupEntry + kSectionEntrySize, tableEnd - setupEntry);
  // The slots from the removed index on now hold the sections that followed it. Their file data
  // moved down by the raw size: with 0x2000 removed, a pointer of 0x9000 becomes 0x7000.
  for (size_t i = lookup.index; i + 1 < count; ++i) {
    uint8_t* raw = base + pe.SectionTableOffset + i * kSectionEntrySize + 20;
    const uint32_t pointer = LoadU32(raw);
    if (pointer != 0) StoreU32(raw, pointer - rawSize);  // only sections with file data move
  }
  return true;
}

}  // namespace tformat
