#include <gtest/gtest.h>

#include "wizard/install_directory.h"
#include "wizard/previous_installation.h"
#include "wizard/required_space.h"

namespace tess {
namespace {

TEST(EstimateRequiredSpace, RoundsEveryFileToWholeClusters) {
  const std::vector<int32_t> table = {0, 1, 4096, 4097, 10000};
  EXPECT_EQ(EstimateRequiredSpace(1000, table, 4096, 7), 1000u + 7u + 0 + 4096 + 4096 + 8192 + 12288);
  EXPECT_EQ(EstimateRequiredSpace(0, table, 0, 0), 0u + 4096 + 4096 + 8192 + 12288) << "0 means 4096";
  EXPECT_EQ(EstimateRequiredSpace(5, {}, 512, 0), 5u);
}

TEST(ClusterSize, KnownDriveOrTheDefault) {
  EXPECT_GE(ClusterSize(L"C:\\Program Files"), 512u);
  EXPECT_EQ(ClusterSize(L"relative\\path"), 4096u);
}

TEST(CompareWithInstalledVersion, SameOlderNewerOrNotCompared) {
  EXPECT_EQ(CompareWithInstalledVersion("1.0", "1.0", true), kVersionSame);
  EXPECT_EQ(CompareWithInstalledVersion("0.9", "1.0", true), kVersionOlderInstalled);
  EXPECT_EQ(CompareWithInstalledVersion("2.0", "1.0", true), kVersionNewerInstalled);
  EXPECT_EQ(CompareWithInstalledVersion("2.0", "1.0", false), kVersionNotCompared);
  EXPECT_EQ(CompareWithInstalledVersion("", "1.0", true), kVersionNotCompared);
}

TEST(IsRegistryForm, OnlyTheTwoRootsAtTheStart) {
  EXPECT_TRUE(IsRegistryForm(L"HKLM\\Software\\X\\Path"));
  EXPECT_TRUE(IsRegistryForm(L"hkcu\\Software\\X\\Path"));
  EXPECT_FALSE(IsRegistryForm(L"HKCR\\X"));
  EXPECT_FALSE(IsRegistryForm(L"C:\\HKLM\\X"));
  EXPECT_FALSE(IsRegistryForm(L"HKLM"));
}

}  // namespace
}  // namespace tess
