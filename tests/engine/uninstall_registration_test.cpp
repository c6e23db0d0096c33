/*
 * Checks three conversions against fixed values: a version text cut at its points into two
 * numbers, a byte count turned into whole kilobytes, and two 32-bit flag words joined into one
 * signed decimal text. The tests share no state.
 */
#include "engine/uninstall_registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tess {
namespace {

struct VersionCase {
  const char* version;
  bool has_point;
  uint32_t major;
  uint32_t minor;
};

TEST(UninstallRegistration, VersionPartsBeforeAndAfterTheFirstPoint) {
  const VersionCase cases[] = {
      {"2.15", true, 2, 15}, {"3", false, 0, 0}, {"", false, 0, 0},  {"1.2.3", true, 1, 2},
      {"10.0b", true, 10, 0}, {".5", true, 0, 5}, {"7.", true, 7, 0},
  };
  for (const VersionCase& c : cases) {
    // 99 is no expected value, so a part left unset shows: "7." must still write 0 to minor.
    uint32_t major = 99, minor = 99;
    EXPECT_EQ(VersionNumbers(c.version, major, minor), c.has_point) << c.version;
    if (c.has_point) {
      EXPECT_EQ(major, c.major) << c.version;
      EXPECT_EQ(minor, c.minor) << c.version;
    }
  }
}

TEST(UninstallRegistration, EstimatedSizeIsWholeKilobytesWithinThirtyTwoBits) {
  EXPECT_EQ(EstimatedSizeValue(0), 0u);
  EXPECT_EQ(EstimatedSizeValue(500), 0u);   // deleted, not written as 0
  EXPECT_EQ(EstimatedSizeValue(1023), 0u);
  EXPECT_EQ(EstimatedSizeValue(1024), 1u);
  EXPECT_EQ(EstimatedSizeValue(3000), 2u);
  EXPECT_EQ(EstimatedSizeValue(uint64_t(0xFFFFFFFFu) * 1024), 0xFFFFFFFFu);
  // 4294967295 KB is the most that 32 bits hold; one more gives 0, like a size under 1 KB.
  EXPECT_EQ(EstimatedSizeValue(uint64_t(0xFFFFFFFFu) * 1024 + 1024), 0u);
}

TEST(UninstallRegistration, ProductFlagsAreOneSignedSixtyFourBitNumber) {
  EXPECT_EQ(ProductFlagsText(0, 0), "0");
  EXPECT_EQ(ProductFlagsText(0x4, 0), "4");
  EXPECT_EQ(ProductFlagsText(0xFFFFFFFFu, 0), "4294967295");
  EXPECT_EQ(ProductFlagsText(0, 1), "4294967296");
  EXPECT_EQ(ProductFlagsText(0, 0x80000000u), "-9223372036854775808");
  EXPECT_EQ(ProductFlagsText(0xFFFFFFFFu, 0xFFFFFFFFu), "-1");
}

}  // namespace
}  // namespace tess
