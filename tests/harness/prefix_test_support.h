// What an end-to-end test needs around the shared prefixes: a prefix it
// cannot run without, and clean-up that runs however the test ends.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "tests/harness/wine_prefix.h"

namespace tharness {

// True when the environment has CI=true.
bool OnCi();

// For SetUp: without `prefix` the test body does not run. Locally the test
// is skipped with a message; on CI it fails, as a missing prefix there is a
// broken set-up, not a machine without Wine.
void RequirePrefix(const WinePrefix& prefix);

// Removes the start-menu folder `name` of every profile of the prefix and of
// all users: an installed product (named like its test) gets its
// uninstaller's shortcut there.
void RemoveStartMenuFolders(const WinePrefix& prefix, const std::string& name);

// Runs `undo` when it leaves its scope: a failed ASSERT_* returns from the
// test body early, and what the test changed in a prefix the tests share
// must go all the same.
//   tharness::Cleanup remove_font([&] { std::remove(font.c_str()); });
class Cleanup {
 public:
  explicit Cleanup(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~Cleanup() { Now(); }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  // Runs it at once, for a test that looks at the result; then no more.
  void Now() {
    if (undo_) std::exchange(undo_, nullptr)();
  }

 private:
  std::function<void()> undo_;
};

}  // namespace tharness
