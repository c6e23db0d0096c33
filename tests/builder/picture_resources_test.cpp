/*
 * Checks that the side and banner pictures in a stub's resources can be swapped for a project's
 * own. A small resource tree is built by hand inside an added section, then BitmapResourceEntries
 * finds the data entries and ReplacePictureResources points them at new bytes in a further
 * section. EntryData reads through the section table, so the tests see what a loader would find.
 * The entries themselves stay where they were, which lets offsets found before the replacement be
 * used after it.
 */
#include "builder/picture_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/pe_writer.h"
#include "tests/builder/builder_fixture.h"

namespace tbuild {
namespace {

// A stub with a resource section holding bitmaps 2 and 3 (one language each)
// and an icon, as the engine carries them.
std::vector<uint8_t> StubWithPictures() {
  std::vector<uint8_t> image = testing::MakeStub();
  const uint32_t raw = AlignedSectionSize(*ParsePe(image), 256);
  const AddedSection s = *AddSection(image, ".rsrc", raw, "stub");
  std::vector<uint8_t> r(raw, 0);
  // Writes one resource directory: the count of numbered entries at offset 14, then 8 bytes for
  // each entry from offset 16. Two entries fill 32 bytes, so the directory after the root starts
  // at 32.
  auto dir = [&](size_t at, std::vector<std::pair<uint32_t, uint32_t>> entries) {
    WriteLe16(r, at + 14, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      WriteLe32(r, at + 16 + 8 * i, entries[i].first);
      WriteLe32(r, at + 20 + 8 * i, entries[i].second);
    }
  };
  // The high bit marks an offset as leading to another directory; without it the offset leads to a
  // data entry.
  constexpr uint32_t kSub = 0x80000000u;
  dir(0, {{2, kSub | 32}, {3, kSub | 176}});        // bitmaps, icons
  dir(32, {{2, kSub | 64}, {3, kSub | 88}});        // bitmap names 2 and 3
  dir(64, {{0x409, 112}});                          // languages
  dir(88, {{0x409, 128}});
  dir(176, {{1, kSub | 200}});
  dir(200, {{0x409, 144}});
  const char* old[] = {"oldside", "oldbanner", "oldicon"};
  for (size_t k = 0; k < 3; ++k) {
    const size_t entry = 112 + 16 * k, data = 224 + 16 * k;
    // A data entry holds an address in the loaded image, unlike the directory offsets, which count
    // from the start of the section.
    WriteLe32(r, entry, s.virtualAddress + uint32_t(data));
    WriteLe32(r, entry + 4, uint32_t(std::string(old[k]).size()));
    std::copy_n(old[k], std::string(old[k]).size(), r.begin() + data);
  }
  image.insert(image.end(), r.begin(), r.end());
  // The 24 bytes cover the PE signature and file header, and 96 is where the data directories
  // begin in a 32-bit optional header. Directory 2 is the resource table.
  const size_t dirs = ReadLe32(image, 60) + 24 + 96;
  WriteLe32(image, dirs + 8 * 2, s.virtualAddress);
  WriteLe32(image, dirs + 8 * 2 + 4, 256);
  return image;
}

// The bytes a resource data entry points at, read through the section table.
std::string EntryData(const std::vector<uint8_t>& image, size_t entry) {
  const uint32_t rva = ReadLe32(image, entry), size = ReadLe32(image, entry + 4);
  for (const PeSection& s : ReadSections(image, *ParsePe(image))) {
    // The whole range has to lie in one section. An address 224 bytes past the section's start is
    // then read 224 bytes past its raw data pointer.
    if (rva >= s.virtualAddress && rva + size <= s.virtualAddress + s.sizeOfRawData)
      return std::string(image.begin() + s.pointerToRawData + (rva - s.virtualAddress),
                         image.begin() + s.pointerToRawData + (rva - s.virtualAddress) + size);
  }
  return "(outside every section)";
}

TEST(PictureResources, SideAndBannerPicturesReplaceTheEnginesBitmapsAndNothingElse) {
  std::vector<uint8_t> image = StubWithPictures();
  const auto side = BitmapResourceEntries(image, kSidePictureResource);
  const auto banner = BitmapResourceEntries(image, kBannerPictureResource);
  ASSERT_EQ(side.size(), 1u);
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_EQ(EntryData(image, side[0]), "oldside");
  EXPECT_TRUE(BitmapResourceEntries(image, 7).empty());

  std::string why;
  const auto dib = PackedBitmap(testing::OnePixelBitmap(), &why);
  ASSERT_TRUE(dib) << why;
  EXPECT_EQ(dib->size(), 40u + 4u);  // the file header goes, the pixels follow the info header
  // One byte longer than the side picture, so that mixing up the two would show.
  const std::string other = *dib + "x";
  ASSERT_TRUE(ReplacePictureResources(image, {{kSidePictureResource, *dib}, {kBannerPictureResource, other}}, "stub"));
  EXPECT_EQ(EntryData(image, side[0]), *dib);
  EXPECT_EQ(EntryData(image, banner[0]), other);
  const auto sections = ReadSections(image, *ParsePe(image));
  EXPECT_EQ(sections.back().name, kPictureSectionName);
  // The icon keeps its data.
  const size_t rsrc = sections[sections.size() - 2].pointerToRawData;
  EXPECT_EQ(EntryData(image, rsrc + 144), "oldicon");

  // The result still takes the payload section.
  EXPECT_TRUE(PlanSection(image, ".setup", "stub"));
}

TEST(PictureResources, StubWithoutThePictureOrPictureThatIsNoBitmapIsRefused) {
  std::vector<uint8_t> bare = testing::MakeStub();
  const std::vector<uint8_t> before = bare;
  auto r = ReplacePictureResources(bare, {{kBannerPictureResource, "dib"}}, "stub.exe");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("no bitmap resource 3"), std::string::npos);
  // A refusal has to come before the image is touched.
  EXPECT_EQ(bare, before);
  std::string why;
  EXPECT_FALSE(PackedBitmap("GIF89a", &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace tbuild
