/*
 * Builds small PE files in memory and checks how the ".setup" section is found, what the image
 * checksum covers and how an uninstaller image is derived by taking that section out.
 * FindSetupSection comes first: its result supplies the section's place to DeriveUninstallerImage,
 * which edits a copy of the bytes before the section and appends those after it. The builder fills
 * each section's data with its own letter and puts 0xEE behind the section table, so that moved
 * bytes can be recognised.
 */
#include "format/pe_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/stream_reader.h"

namespace tformat {
namespace {

constexpr uint16_t kPe = 0x80;
// The section table follows the 4-byte signature, the 20-byte file header and an optional header
// of 0xE0 bytes: 0x80 + 24 + 0xE0 = 0x178.
constexpr size_t kTable = kPe + 24 + 0xE0;

struct Section {
  const char* name;
  uint32_t raw;      // SizeOfRawData
  uint32_t pointer;  // PointerToRawData
};

// A PE file whose sections' raw data follow each other from 0x400.
std::vector<uint8_t> MakePe(const std::vector<Section>& sections, size_t fileSize) {
  // fileSize must reach past the end of every section's data and past the table with 40 bytes
  // more; nothing here checks it.
  std::vector<uint8_t> f(fileSize, 0);
  StoreU16(&f[60], kPe);
  std::memcpy(&f[kPe], "PE\0\0", 4);
  StoreU16(&f[kPe + 6], uint16_t(sections.size()));
  StoreU16(&f[kPe + 20], 0xE0);
  StoreU32(&f[kPe + 32], 0x10000);  // SizeOfInitializedData
  StoreU32(&f[kPe + 80], 0x20000);  // SizeOfImage
  for (size_t i = 0; i < sections.size(); ++i) {
    uint8_t* e = &f[kTable + 40 * i];
    // strncpy pads short names with zeros, which the tests need when they read a name back as a C
    // string; a name of eight characters would have no terminator.
    std::strncpy(reinterpret_cast<char*>(e), sections[i].name, 8);
    StoreU32(e + 12, 0x1000 * uint32_t(i + 1));
    StoreU32(e + 16, sections[i].raw);
    StoreU32(e + 20, sections[i].pointer);
    // The first section is filled with 'a', the second with 'b' and so on. A pointer of 0 means no
    // data in the file, and offset 0 belongs to the header.
    if (sections[i].pointer) std::memset(&f[sections[i].pointer], int('a' + i), sections[i].raw);
  }
  std::memset(&f[kTable + 40 * sections.size()], 0xEE, 40);  // what follows the table
  return f;
}

TEST(PeImage, FindsSetupSectionAndChecksHeaders) {
  // ".setupx" stands before ".setup" so that a comparison by prefix would stop at index 2 instead
  // of 3.
  const auto file = MakePe({{".text", 0x200, 0x400}, {".data", 0x200, 0x600}, {".setupx", 0x200, 0x800},
                            {".setup", 0x200, 0xA00}}, 0xC00);
  const auto found = FindSetupSection(file);
  ASSERT_EQ(found.status, SetupLookupStatus::Found);
  EXPECT_EQ(found.index, 3u);
  EXPECT_EQ(found.Section().PointerToRawData, 0xA00u);

  struct Case {
    const char* what;
    size_t offset;
    uint16_t value;
    SetupLookupStatus status;
    int code;
  };
  // The renamed case makes the name ".Setup": the match is case-sensitive, and a file without the
  // section is Missing with code 0, not Corrupt.
  const Case cases[] = {
      {"e_lfanew 63", 60, 63, SetupLookupStatus::Corrupt, kPeOffsetRange},
      {"e_lfanew 4097", 60, 4097, SetupLookupStatus::Corrupt, kPeOffsetRange},
      {"3 sections", kPe + 6, 3, SetupLookupStatus::Corrupt, kSectionCountRange},
      {"100 sections", kPe + 6, 100, SetupLookupStatus::Corrupt, kSectionCountRange},
      {"renamed", kTable + 3 * 40 + 1, 'S', SetupLookupStatus::Missing, 0},
      {"no raw data", kTable + 3 * 40 + 20, 0, SetupLookupStatus::Corrupt, kSetupRawPointerZero},
  };
  for (const auto& tc : cases) {
    auto damaged = file;
    if (tc.offset == kTable + 3 * 40 + 20) {
      StoreU32(&damaged[tc.offset], 0);
    } else if (tc.offset == kTable + 3 * 40 + 1) {
      // Only one byte is written, since a 16-bit store would also clear the 'e' that follows.
      damaged[tc.offset] = uint8_t(tc.value);
    } else {
      StoreU16(&damaged[tc.offset], tc.value);
    }
    const auto r = FindSetupSection(damaged);
    EXPECT_EQ(r.status, tc.status) << tc.what;
    EXPECT_EQ(r.corruption, tc.code) << tc.what;
  }
}

TEST(PeImage, ImageChecksumStartsAfterThePeChecksumField) {
  auto file = MakePe({{".text", 0x200, 0x400}, {".a", 0x200, 0x600}, {".b", 0x200, 0x800},
                      {".setup", 0x200, 0xA00}}, 0xC00);
  // The span looks into file itself, so the bytes flipped below are seen without building it
  // again.
  const std::span<const uint8_t> prefix(file.data(), 0xA00);
  const uint32_t sum = ImageChecksum(prefix, kPe);
  // The checksum field takes the four bytes from kPe + 88, so the sum starts at kPe + 92 and runs
  // up to the start of .setup.
  EXPECT_EQ(sum, ConfigChecksum(file.data() + kPe + 92, 0xA00 - kPe - 92));
  file[kPe + 88] ^= 0xFF;  // the PE checksum itself is not covered
  EXPECT_EQ(ImageChecksum(prefix, kPe), sum);
  file[kPe + 92] ^= 0xFF;
  EXPECT_NE(ImageChecksum(prefix, kPe), sum);
}

std::vector<uint8_t> Derive(const std::vector<uint8_t>& file) {
  const auto found = FindSetupSection(file);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_EQ(found.status, SetupLookupStatus::Found);
  const auto& s = found.Section();
  // The image starts as everything before the section's data; the derivation itself appends what
  // came after.
  std::vector<uint8_t> image(file.begin(), file.begin() + s.PointerToRawData);
  const size_t after = s.PointerToRawData + s.SizeOfRawData;
  const std::span<const uint8_t> trailing(file.data() + after, file.size() - after);
  EXPECT_TRUE(DeriveUninstallerImage(image, trailing, found));
  return image;
}

TEST(PeImage, UninstallerImageWithSetupLast) {
  const auto file = MakePe({{".text", 0x200, 0x400}, {".data", 0x200, 0x600}, {".rsrc", 0x200, 0x800},
                            {".reloc", 0x200, 0xA00}, {".setup", 0x400, 0xC00}}, 0x1000);
  const auto image = Derive(file);
  EXPECT_EQ(image.size(), 0xC00u);  // nothing followed the section
  EXPECT_EQ(LoadU16(&image[kPe + 6]), 4);
  // Both size fields drop by the section's raw size: 0x10000 becomes 0xFC00 and 0x20000 becomes
  // 0x1FC00.
  EXPECT_EQ(LoadU32(&image[kPe + 32]), 0x10000u - 0x400);
  EXPECT_EQ(LoadU32(&image[kPe + 80]), 0x20000u - 0x400);
  // The vacated entry holds the bytes that followed the table.
  EXPECT_EQ(image[kTable + 4 * 40], 0xEE);
  // .reloc lies before the removed data, so its pointer must not move.
  EXPECT_EQ(LoadU32(&image[kTable + 3 * 40 + 20]), 0xA00u);
  const auto again = FindSetupSection(image);
  EXPECT_EQ(again.status, SetupLookupStatus::Missing);
}

TEST(PeImage, UninstallerImageWithSetupInTheMiddle) {
  // .bss has no file data: its PointerToRawData stays 0.
  const auto file = MakePe({{".text", 0x200, 0x400}, {".data", 0x200, 0x600}, {".setup", 0x400, 0x800},
                            {".bss", 0x0, 0x0}, {".rsrc", 0x200, 0xC00}}, 0xE00);
  const auto image = Derive(file);
  // 0x800 bytes before .setup and 0x200 after it make 0xA00.
  ASSERT_EQ(image.size(), 0xA00u);
  EXPECT_EQ(LoadU16(&image[kPe + 6]), 4);
  const auto read = [&](size_t entry, size_t field) { return LoadU32(&image[kTable + 40 * entry + field]); };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[kTable + 2 * 40])), ".bss");
  // Taking 0x400 off this zero as well would wrap to 0xFFFFFC00.
  EXPECT_EQ(read(2, 20), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[kTable + 3 * 40])), ".rsrc");
  // 0xC00 less the removed 0x400.
  EXPECT_EQ(read(3, 20), 0x800u);
  EXPECT_EQ(read(3, 12), 0x5000u);  // VirtualAddress moves with its entry unchanged
  EXPECT_EQ(image[kTable + 4 * 40], 0xEE);
  // .rsrc's data now sits where .setup's was.
  EXPECT_EQ(image[0x800], uint8_t('a' + 4));
  EXPECT_EQ(image[0x9FF], uint8_t('a' + 4));
}

TEST(PeImage, DerivationRefusesATooShortPrefix) {
  const auto file = MakePe({{".text", 0x200, 0x400}, {".data", 0x200, 0x600}, {".a", 0x200, 0x800},
                            {".setup", 0x200, 0xA00}}, 0xC00);
  const auto found = FindSetupSection(file);
  // The prefix ends after the first table entry, while .setup is the fourth.
  std::vector<uint8_t> shortPrefix(file.begin(), file.begin() + kTable + 40);
  const auto before = shortPrefix;
  EXPECT_FALSE(DeriveUninstallerImage(shortPrefix, {}, found));
  // A refusal must come before the first edit, so the caller keeps its bytes as they were.
  EXPECT_EQ(shortPrefix, before);
}

}  // namespace
}  // namespace tformat
