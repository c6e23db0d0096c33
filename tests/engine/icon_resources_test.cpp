/*
 * Tests replacing the icon of a program file, using a copy of the running test program and icon
 * images built in memory. MakeIcon produces the .ico bytes, ReplaceIconResources writes them into
 * the copy, and Resource reads them back for comparison. Damaged icons must leave the file
 * unchanged byte for byte.
 */
#include "engine/icon_resources.h"

#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "tests/corelib/file_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// An .ico file image of `count` images whose bytes are `0x10 * k + 1` repeated.
std::vector<uint8_t> MakeIcon(int count) {
  std::vector<uint8_t> icon = {0, 0, 1, 0, uint8_t(count), 0};
  // Image data starts after the 6-byte header and one 16-byte entry per image. With two images the
  // first lies at 6 + 32 = 38 and, being 40 bytes long, puts the second at 78.
  size_t offset = 6 + 16 * size_t(count);
  for (int k = 0; k < count; ++k) {
    const uint32_t size = 40 + uint32_t(k);
    const uint8_t entry[16] = {uint8_t(16 << k), uint8_t(16 << k), 0, 0, 1, 0, 32, 0,
                               uint8_t(size), 0, 0, 0, uint8_t(offset), uint8_t(offset >> 8), 0, 0};
    icon.insert(icon.end(), entry, entry + 16);
    offset += size;
  }
  for (int k = 0; k < count; ++k) icon.insert(icon.end(), 40 + size_t(k), uint8_t(0x10 * k + 1));
  return icon;
}

class IconResourcesTest : public qx::testing::ScratchFolderTest {
 protected:
  // A program file to change: a copy of this test program.
  std::wstring Program() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring copy = In(L"program.exe");
    EXPECT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    return copy;
  }

  static std::vector<uint8_t> Resource(const std::wstring& file, LPCWSTR type, WORD name) {
    // Loaded as data only, so none of the copy's code runs. The bytes have to be copied out before
    // FreeLibrary, since the resource pointer leads into the mapped file.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::vector<uint8_t> out;
    if (HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(name), 1033)) {
      const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
      out.assign(data, data + SizeofResource(module, found));
    }
    FreeLibrary(module);
    return out;
  }
};

TEST_F(IconResourcesTest, ImagesBecomeIconResourcesWithTheirGroup) {
  const std::wstring program = Program();
  const std::vector<uint8_t> icon = MakeIcon(2);
  ASSERT_EQ(ReplaceIconResources(program, icon), IconReplacement::kReplaced);
  EXPECT_EQ(Resource(program, RT_ICON, 1), std::vector<uint8_t>(40, 0x01));
  EXPECT_EQ(Resource(program, RT_ICON, 2), std::vector<uint8_t>(41, 0x11));
  const std::vector<uint8_t> group = Resource(program, RT_GROUP_ICON, 1);
  // A group entry takes 14 bytes against 16 in the .ico file, because a 2-byte resource name
  // replaces the 4-byte offset. Two images give 6 + 28 = 34 bytes.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[4], 2);  // image count
  for (int k = 0; k < 2; ++k) {
    // The directory entry's first 12 bytes, then the resource's name.
    EXPECT_TRUE(std::equal(group.begin() + 6 + 14 * k, group.begin() + 6 + 14 * k + 12, icon.begin() + 6 + 16 * k));
    EXPECT_EQ(group[6 + 14 * k + 12], k + 1);
  }
}

TEST_F(IconResourcesTest, DamagedIconsLeaveTheProgramAsItWas) {
  const std::wstring program = Program();
  std::string before;
  ASSERT_EQ(qx::ReadWholeFile(program, before), 0);
  std::vector<uint8_t> beyond = MakeIcon(1);
  // Byte 18 is the low byte of the offset; 0xF0 is 240, while the whole file has 6 + 16 + 40 = 62
  // bytes.
  beyond[6 + 12] = 0xF0;  // the image's offset lies past the end
  // In order: no data at all, a type field of 2 where an icon has 1, a count of three with no
  // entries behind it, and the bad offset.
  const std::vector<std::vector<uint8_t>> damaged = {{}, {0, 0, 2, 0, 1, 0}, {0, 0, 1, 0, 3, 0}, beyond};
  for (const auto& icon : damaged) EXPECT_EQ(ReplaceIconResources(program, icon), IconReplacement::kFailed);
  std::string after;
  ASSERT_EQ(qx::ReadWholeFile(program, after), 0);
  EXPECT_TRUE(before == after);
  EXPECT_EQ(ReplaceIconResources(In(L"missing.exe"), MakeIcon(1)), IconReplacement::kCannotOpen);
}

}  // namespace
}  // namespace tess
