/*
 * Parses the headers of a stub executable and makes room for one more section behind everything
 * the file already holds. PlanSection does the checks and works out the position without touching
 * the image; AddSection calls it itself, then writes the header and pads the file, so a plan made
 * earlier from the same image gives the same placement. ParsePe yields the layout that
 * ReadSections depends on, so it has to run first on the same bytes.
 */
#include "builder/pe_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tbuild {
namespace {

constexpr size_t kSectionHeaderSize = 40;
// The engine's own limits on the file it runs from.
constexpr uint32_t kMinPeOffset = 64;
constexpr uint32_t kMaxPeOffset = 4096;
constexpr uint16_t kMinSections = 4;
// Counts the added section too, so a stub may bring at most 98.
constexpr uint16_t kMaxSections = 99;

// Rounds up to the next multiple: 513 with alignment 512 gives 1024, while 512 stays 512. The
// alignment must not be 0, which ParsePe rules out for both values of a stub.
uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  return uint32_t((value + alignment - 1) / alignment * alignment);
}

// A power of two has a single bit set, so clearing the lowest one leaves 0: 4096 & 4095 is 0, but
// 4100 & 4099 is 4096.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Assembled byte by byte, so neither alignment nor the host's byte order matters. There is no
// bounds check here: the caller has to know that the bytes exist.
uint16_t ReadLe16(std::span<const uint8_t> b, size_t o) { return uint16_t(b[o] | b[o + 1] << 8); }
uint32_t ReadLe32(std::span<const uint8_t> b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
         uint32_t(b[o + 3]) << 24;
}
void WriteLe16(std::span<uint8_t> b, size_t o, uint16_t v) {
  b[o] = uint8_t(v);
  b[o + 1] = uint8_t(v >> 8);
}
void WriteLe32(std::span<uint8_t> b, size_t o, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[o + k] = uint8_t(v >> (8 * k));
}

Result<PeLayout> ParsePe(std::span<const uint8_t> image) {
  auto bad = [](std::string why) { return BuildError{"not a usable stub executable: " + why}; };
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return bad("no MZ header");
  PeLayout l;
  l.peOffset = ReadLe32(image, 60);
  if (l.peOffset < kMinPeOffset || l.peOffset > kMaxPeOffset) {
    return bad("PE header offset " + std::to_string(l.peOffset) + " outside 64..4096");
  }
  // The 24 bytes are the 4-byte signature and the 20-byte file header, which holds the section
  // count and the optional header's size read next.
  if (image.size() < l.peOffset + 24 || std::memcmp(&image[l.peOffset], "PE\0\0", 4) != 0) {
    return bad("no PE signature");
  }
  l.sectionCount = ReadLe16(image, l.peOffset + 6);
  uint16_t optionalSize = ReadLe16(image, l.peOffset + 20);
  size_t opt = l.peOffset + 24;
  if (optionalSize < 96 || image.size() < opt + optionalSize) return bad("short optional header");
  uint16_t magic = ReadLe16(image, opt);
  if (magic != 0x10B && magic != 0x20B) return bad("unknown optional header");
  l.sectionAlignment = ReadLe32(image, opt + 32);
  l.fileAlignment = ReadLe32(image, opt + 36);
  l.sizeOfImage = ReadLe32(image, opt + 56);
  l.sizeOfHeaders = ReadLe32(image, opt + 60);
  if (!IsPowerOfTwo(l.fileAlignment) || !IsPowerOfTwo(l.sectionAlignment) ||
      l.sectionAlignment < l.fileAlignment) {
    return bad("invalid file or section alignment");
  }
  // The data directories start at 96 in a 32-bit optional header (0x10B) and at 112 in a 64-bit
  // one (0x20B); their count is the field just before them.
  size_t dirs = opt + (magic == 0x10B ? 96 : 112);
  uint32_t dirCount = ReadLe32(image, dirs - 4);
  // Directory 4 is the certificate table. It is read only when the count includes it and five
  // 8-byte entries fit into the optional header; otherwise the stub counts as unsigned.
  if (dirCount > 4 && dirs + 8 * 5 <= opt + optionalSize) {
    l.hasCertificate = ReadLe32(image, dirs + 8 * 4) != 0 || ReadLe32(image, dirs + 8 * 4 + 4) != 0;
  }
  l.sectionTableOffset = uint32_t(opt + optionalSize);
  if (image.size() < l.sectionTableOffset + size_t(l.sectionCount) * kSectionHeaderSize) {
    return bad("section table runs past the end of the file");
  }
  return l;
}

std::vector<PeSection> ReadSections(std::span<const uint8_t> image, const PeLayout& l) {
  std::vector<PeSection> out;
  for (uint16_t i = 0; i < l.sectionCount; ++i) {
    size_t o = l.sectionTableOffset + i * kSectionHeaderSize;
    PeSection s;
    const char* name = reinterpret_cast<const char*>(&image[o]);
    // A name of the full 8 bytes has no terminating zero, hence the bounded length.
    s.name.assign(name, strnlen(name, 8));
    s.virtualSize = ReadLe32(image, o + 8);
    s.virtualAddress = ReadLe32(image, o + 12);
    s.sizeOfRawData = ReadLe32(image, o + 16);
    s.pointerToRawData = ReadLe32(image, o + 20);
    s.characteristics = ReadLe32(image, o + 36);
    out.push_back(std::move(s));
  }
  return out;
}

uint32_t AlignedSectionSize(const PeLayout& layout, uint64_t size) {
  // Even empty data takes one unit: with an alignment of 4096, size 0 gives 4096 and 5000 gives
  // 8192.
  return AlignUp(std::max<uint64_t>(size, 1), layout.sectionAlignment);
}

namespace {

// The payload starts on a page boundary of the file: a loader can then map it
// from the file as it is touched instead of reading it all in at start (Wine
// reads any section whose data is not page-aligned). Images whose sections are
// not page-aligned in memory are mapped whole anyway.
uint32_t SectionDataAlignment(const PeLayout& l) {
  constexpr uint32_t kPage = 0x1000;
  return l.sectionAlignment >= kPage ? std::max(l.fileAlignment, kPage) : l.fileAlignment;
}

}  // namespace

Result<SectionPlan> PlanSection(std::span<const uint8_t> image, std::string_view name,
                                std::string_view stubName) {
  auto fail = [&](std::string why) { return BuildError{why, std::string(stubName)}; };
  auto parsed = ParsePe(image);
  if (!parsed) return fail(parsed.error().message);
  const PeLayout& l = *parsed;
  if (l.sectionCount < kMinSections || l.sectionCount + 1 > kMaxSections) {
    return fail("the stub has " + std::to_string(l.sectionCount) +
                " sections; it needs 4 to 98 so that the setup keeps 4 to 99 and its "
                "uninstaller at least 4");
  }
  if (l.hasCertificate) {
    return fail("the stub carries an Authenticode signature, which the new section would break; "
                "build from an unsigned stub and sign the finished setup instead "
                "(signing needs archive_from_file off)");
  }
  auto sections = ReadSections(image, l);
  // The lowest file offset the new header must stay below: the end of the headers, or the first
  // raw data if that starts earlier.
  uint32_t firstRaw = l.sizeOfHeaders;
  uint64_t imageEnd = l.sizeOfImage;
  // Starting from the file's length keeps data appended after the last section; the new section
  // goes behind it.
  uint64_t fileEnd = image.size();
  for (const auto& s : sections) {
    if (s.name == name) return fail("the stub already has a " + std::string(name) + " section");
    if (s.pointerToRawData != 0) {
      firstRaw = std::min(firstRaw, s.pointerToRawData);
      fileEnd = std::max<uint64_t>(fileEnd, uint64_t(s.pointerToRawData) + s.sizeOfRawData);
    }
    uint32_t extent = std::max(s.virtualSize, s.sizeOfRawData);
    // A section at 0x3000 with extent 0x1234 and alignment 0x1000 ends at 0x5000, the first
    // address free for the new one.
    imageEnd = std::max<uint64_t>(imageEnd, AlignUp(uint64_t(s.virtualAddress) + extent,
                                                    l.sectionAlignment));
  }
  size_t entry = l.sectionTableOffset + size_t(l.sectionCount) * kSectionHeaderSize;
  if (entry + kSectionHeaderSize > firstRaw) {
    return fail("no room for another section header before the first section's data (headers end "
                "at " + std::to_string(firstRaw) + ", the table at " + std::to_string(entry) +
                "); link the stub with more header space");
  }
  if (std::any_of(image.begin() + entry, image.begin() + entry + kSectionHeaderSize,
                  [](uint8_t b) { return b != 0; })) {
    return fail("the space after the section table is in use (bound imports?); no room for "
                "another section header");
  }
  if (imageEnd > 0xFFFFFFFFull || fileEnd > 0xFFFFFFFFull) return fail("the stub is too large");
  return SectionPlan{entry, {AlignUp(fileEnd, SectionDataAlignment(l)), uint32_t(imageEnd)}};
}

Result<AddedSection> AddSection(std::vector<uint8_t>& image, std::string_view name,
                                uint32_t rawSize, std::string_view stubName) {
  auto plan = PlanSection(image, name, stubName);
  if (!plan) return plan.error();
  // PlanSection has just parsed the same bytes successfully, so the result is dereferenced without
  // a test.
  const PeLayout l = *ParsePe(image);
  const AddedSection added = plan->placement;
  const size_t entry = plan->entryOffset;
  uint64_t newImageSize = uint64_t(added.virtualAddress) + rawSize;
  if (newImageSize > 0xFFFFFFFFull || uint64_t(added.pointerToRawData) + rawSize > 0xFFFFFFFFull) {
    return BuildError{"the setup would exceed 4 GB", std::string(stubName)};
  }
  std::span<uint8_t> b(image);
  std::memset(&b[entry], 0, kSectionHeaderSize);
  std::memcpy(&b[entry], name.data(), std::min<size_t>(name.size(), 8));
  WriteLe32(b, entry + 8, rawSize);  // VirtualSize
  WriteLe32(b, entry + 12, added.virtualAddress);
  WriteLe32(b, entry + 16, rawSize);
  WriteLe32(b, entry + 20, added.pointerToRawData);
  WriteLe32(b, entry + 36, kSectionInitializedData | kSectionMemRead);
  size_t opt = l.peOffset + 24;
  WriteLe16(b, l.peOffset + 6, uint16_t(l.sectionCount + 1));
  WriteLe32(b, opt + 8, ReadLe32(b, opt + 8) + rawSize);  // SizeOfInitializedData
  WriteLe32(b, opt + 56, uint32_t(newImageSize));         // SizeOfImage
  WriteLe32(b, opt + 64, 0);  // the old PE checksum no longer holds; 0 means none
  // Must follow the header writes: growing the vector may move its storage and leave b dangling.
  image.resize(added.pointerToRawData, 0);
  return added;
}

}  // namespace tbuild
