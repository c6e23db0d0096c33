#include "engine/installation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tess {
namespace {

// The progress bar never moves back, every step has a function and a name of
// its own, and the run ends with its last step.
TEST(InstallationSequence, ProgressOnlyMovesOnAndTheRunEndsLast) {
  const auto sequence = InstallationSequence();
  ASSERT_FALSE(sequence.empty());
  std::set<std::string> names;
  int position = 0;
  for (const InstallationStep& step : sequence) {
    EXPECT_NE(step.run, nullptr) << step.name;
    EXPECT_TRUE(names.insert(std::string(step.name)).second) << step.name;
    EXPECT_GE(step.progress, position) << step.name;
    EXPECT_LE(step.progress, 100) << step.name;
    position = step.progress;
  }
  EXPECT_EQ(sequence.back().name, "end of the run");
}

}  // namespace
}  // namespace tess
