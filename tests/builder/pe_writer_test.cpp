/*
 * Checks how a section is added to a PE image held in memory, and which stubs are refused. The
 * tests make a stub, read its layout with ParsePe, round the payload size with AlignedSectionSize
 * and pass the result to AddSection. That call edits the headers in place and pads the image up to
 * the new section's file position, but leaves appending the payload bytes to the caller. One test
 * takes the finished image through the format reader and back to the stub's header values.
 */
#include "builder/pe_writer.h"

#include <gtest/gtest.h>

#include "builder_fixture.h"
#include "format/pe_image.h"

namespace tbuild {
namespace {

testing::StubLayout Shape(uint16_t sections, uint32_t headers = 0x400, bool signedImage = false) {
  testing::StubLayout shape;
  shape.sections = sections;
  shape.sizeOfHeaders = headers;
  shape.signedImage = signedImage;
  return shape;
}

TEST(PeWriter, AddsAnAlignedSectionAfterTheLastOne) {
  auto image = testing::MakeStub(Shape(5));
  // AddSection changes the image in place, so the comparisons further down need this copy.
  const auto before = image;
  auto layout = ParsePe(image);
  ASSERT_TRUE(layout);
  // 5000 bytes do not fit in one page of 0x1000, so the size rounds up to 0x2000.
  uint32_t raw = AlignedSectionSize(*layout, 5000);
  EXPECT_EQ(raw, 0x2000u);
  auto added = AddSection(image, ".setup", raw, "stub");
  ASSERT_TRUE(added) << added.error().Format();
  EXPECT_EQ(added->pointerToRawData, image.size());
  // On a page of the file, so that a loader maps the payload instead of reading it in.
  EXPECT_EQ(added->pointerToRawData, 0x1000u);
  EXPECT_EQ(added->virtualAddress, 0x6000u);

  auto after = ParsePe(image);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->sectionCount, 6);
  EXPECT_EQ(after->sizeOfImage, 0x6000u + raw);
  // Offset 32 passes the 4-byte signature, the 20-byte file header and 8 bytes of the optional
  // header, which leads to SizeOfInitializedData. It has to grow by the raw size of the new
  // section.
  EXPECT_EQ(ReadLe32(image, after->peOffset + 32), ReadLe32(before, layout->peOffset + 32) + raw);
  auto sections = ReadSections(image, *after);
  const auto& s = sections.back();
  EXPECT_EQ(s.name, ".setup");
  EXPECT_EQ(s.sizeOfRawData, raw);
  EXPECT_EQ(s.virtualSize, raw);
  EXPECT_EQ(s.characteristics, kSectionInitializedData | kSectionMemRead);
  // The stub's own bytes stay as they were; zeros fill up to the payload.
  EXPECT_TRUE(std::equal(before.begin() + 0x400, before.end(), image.begin() + 0x400));
  EXPECT_TRUE(std::all_of(image.begin() + std::ptrdiff_t(before.size()), image.end(), [](uint8_t b) { return b == 0; }));
}

TEST(PeWriter, ImagesAlignedBelowAPageKeepTheirFileAlignment) {
  auto shape = Shape(4);
  shape.sectionAlignment = 0x200;
  auto image = testing::MakeStub(shape);
  const size_t stubSize = image.size();
  auto added = AddSection(image, ".setup", 0x200, "stub");
  ASSERT_TRUE(added) << added.error().Format();
  // No padding is added here, whereas the page-aligned stub in the test above is filled up to
  // 0x1000.
  EXPECT_EQ(added->pointerToRawData, stubSize);
}

TEST(PeWriter, TheFormatReaderFindsTheSectionAndTheUninstallerImageIsTheStubAgain) {
  auto shape = Shape(4);
  shape.overlay = {1, 2, 3};
  auto stub = testing::MakeStub(shape);
  auto image = stub;
  auto layout = ParsePe(image);
  uint32_t raw = AlignedSectionSize(*layout, 10);
  auto added = AddSection(image, ".setup", raw, "stub");
  ASSERT_TRUE(added);
  // The header already promises these bytes; appending them makes the file end where the section
  // does.
  image.resize(image.size() + raw, 0xAB);

  auto lookup = tformat::FindSetupSection(image);
  ASSERT_EQ(lookup.status, tformat::SetupLookupStatus::Found);
  EXPECT_EQ(lookup.Section().PointerToRawData, added->pointerToRawData);
  EXPECT_EQ(lookup.Section().SizeOfRawData, raw);

  // Everything before the payload, which still carries the header of the added section. Deriving
  // the uninstaller works on this copy in place and has to bring the section count, image size and
  // initialized data size back to the stub's.
  std::vector<uint8_t> prefix(image.begin(), image.begin() + added->pointerToRawData);
  ASSERT_TRUE(tformat::DeriveUninstallerImage(prefix, {}, lookup));
  auto derived = ParsePe(prefix);
  ASSERT_TRUE(derived);
  EXPECT_EQ(derived->sectionCount, 4);
  EXPECT_EQ(derived->sizeOfImage, layout->sizeOfImage);
  EXPECT_EQ(ReadLe32(prefix, derived->peOffset + 32), ReadLe32(stub, layout->peOffset + 32));
}

TEST(PeWriter, RefusesStubsItCannotExtend) {
  struct Case {
    const char* name;
    testing::StubLayout shape;
    const char* message;
  } cases[] = {
      {"three sections", Shape(3), "needs 4 to 98"},
      {"99 sections", Shape(99, 0x1200), "needs 4 to 98"},
      {"header full", Shape(4, 0x178 + 4 * 40), "no room for another section header"},
      {"signed", Shape(4, 0x400, true), "Authenticode"},
  };
  for (const auto& c : cases) {
    auto image = testing::MakeStub(c.shape);
    auto added = AddSection(image, ".setup", 0x1000, "stub.exe");
    ASSERT_FALSE(added) << c.name;
    EXPECT_NE(added.error().message.find(c.message), std::string::npos) << c.name << ": " << added.error().Format();
    EXPECT_EQ(added.error().file, "stub.exe");
  }
  // The highest accepted count, one below the refused 99.
  auto most = testing::MakeStub(Shape(98, 0x1200));
  EXPECT_TRUE(AddSection(most, ".setup", 0x1000, "stub"));
  auto twice = testing::MakeStub();
  ASSERT_TRUE(AddSection(twice, ".setup", 0x1000, "stub"));
  // Supplies the payload of the first section, so the second call meets a complete image and the
  // repeated name is what it refuses.
  twice.resize(twice.size() + 0x1000);
  auto again = AddSection(twice, ".setup", 0x1000, "stub");
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("already has"), std::string::npos);
}

TEST(PeWriter, RefusesWhatIsNotAnExecutable) {
  std::vector<uint8_t> junk(512, 0);
  EXPECT_FALSE(ParsePe(junk));
  auto image = testing::MakeStub();
  // Offset 60 of the DOS header holds the position of the PE header, and 5000 lies beyond the
  // accepted 64..4096.
  WriteLe32(image, 60, 5000);
  auto bad = ParsePe(image);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("64..4096"), std::string::npos);
}

}  // namespace
}  // namespace tbuild
