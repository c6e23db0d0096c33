// A picture of the parts of a prefix a test cares about, to compare before
// and after: the file trees under some folders (each file's size and a hash
// of its bytes, each folder, each link) and the registry keys concerned in
// both views as `reg export` writes them.
//
//   tharness::SnapshotScope scope{{"C:\\TessTest\\App", user_programs}, {"HKCR\\.tessx"}};
//   auto before = tharness::TakeSnapshot(p32, scope);
//   ... install, uninstall ...
//   EXPECT_EQ(tharness::SnapshotDifference(before, tharness::TakeSnapshot(p32, scope)), "");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/harness/wine_prefix.h"

namespace tharness {

struct SnapshotScope {
  std::vector<std::string> folders;  // Windows paths; a missing folder is recorded as missing
  std::vector<std::string> keys;     // "HKLM\\Software\\X", exported in the 32-bit and the 64-bit view
};

struct PrefixSnapshot {
  // Path relative to the prefix's drive_c (lower case, "/") -> "dir",
  // "link -> target" or "<size> <hash>".
  std::map<std::string, std::string> files;
  // "<view> <key>" -> the exported lines of that key and everything below
  // it, the header left out; empty when the key does not exist.
  std::map<std::string, std::vector<std::string>> keys;
};

PrefixSnapshot TakeSnapshot(const WinePrefix& prefix, const SnapshotScope& scope);

// What changed, one line per entry ("+ added", "- removed", "~ changed");
// empty when nothing did.
std::string SnapshotDifference(const PrefixSnapshot& before, const PrefixSnapshot& after);

}  // namespace tharness
