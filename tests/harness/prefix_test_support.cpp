/*
 * Decides whether a test may run without its prefix, and clears start-menu folders that installs
 * leave in a shared one.
 */
#include "tests/harness/prefix_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tharness {

bool OnCi() {
  // Unset, "1" or "TRUE" all count as a local run.
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// GTEST_SKIP and FAIL mark the current test; called from SetUp, either keeps
// the test body from running.
void RequirePrefix(const WinePrefix& prefix) {
  // FAIL and GTEST_SKIP return from this function only, so the calling SetUp carries on after it.
  if (prefix.ready()) return;
  const std::string why = "prefix " + prefix.name() + " missing (" + prefix.dir() + "): run scripts/setup.sh";
  if (OnCi()) FAIL() << why << " (CI=true: a missing prefix fails)";
  GTEST_SKIP() << why;
}

void RemoveStartMenuFolders(const WinePrefix& prefix, const std::string& name) {
  namespace fs = std::filesystem;
  // An empty name would make p / name the Programs folder itself, and remove_all would delete it
  // whole.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) return;
  const fs::path drive = prefix.HostPath("C:\\");
  std::vector<fs::path> programs = {drive / "ProgramData/Microsoft/Windows/Start Menu/Programs"};
  std::error_code ec;
  for (const auto& user : fs::directory_iterator(drive / "users", ec))
    programs.push_back(user.path() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
  for (const fs::path& p : programs) fs::remove_all(p / name, ec);
}

}  // namespace tharness
