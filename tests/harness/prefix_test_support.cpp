#include "tests/harness/prefix_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tharness {

bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// GTEST_SKIP and FAIL mark the current test; called from SetUp, either keeps
// the test body from running.
void RequirePrefix(const WinePrefix& prefix) {
  if (prefix.ready()) return;
  const std::string why = "prefix " + prefix.name() + " missing (" + prefix.dir() + "): run scripts/setup.sh";
  if (OnCi()) FAIL() << why << " (CI=true: a missing prefix fails)";
  GTEST_SKIP() << why;
}

}  // namespace tharness
