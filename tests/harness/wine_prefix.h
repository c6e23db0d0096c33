// End-to-end test harness: runs Windows programs in one of the test prefixes
// under Wine and looks at what they left in the prefix (files, registry).
//
//   tharness::WinePrefix p32("p32");
//   auto r = p32.Run({setup_exe, "/silent"}, std::chrono::seconds(60));
//   EXPECT_EQ(r.exit_code, 1);
//   auto text = p32.ReadFile("C:\\Program Files\\Hello\\readme.txt");
//   auto value = p32.QueryValue("HKLM\\Software\\Hello", "Version", RegView::k64);
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tharness {

struct RunResult {
  int exit_code = -1;     // the program's exit code; -1 when it did not end by itself
  bool timed_out = false;
  std::string out;        // what it wrote to stdout
  std::string err;        // and to stderr (Wine's own messages land here too)
};

enum class RegView { kDefault, k32, k64 };

class WinePrefix {
 public:
  // name: a prefix made by scripts/setup.sh (p32, p64, p32w10, p64w7).
  explicit WinePrefix(std::string name);

  const std::string& name() const { return name_; }
  const std::string& dir() const { return dir_; }
  bool ready() const;  // the prefix exists and was set up completely
  std::string winver() const;  // reported Windows version: "win7", "win10"

  // Runs argv[0] (a host path or a Windows path) with the rest as arguments,
  // then waits until every program it started in the prefix has ended
  // (programs of other runs in the same prefix are not waited for).
  // extra_env entries are added to the environment ("NAME", "value").
  RunResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                const std::map<std::string, std::string>& extra_env = {}) const;

  // Waits until no program of the prefix is running other than Wine's own
  // services; false when the time ran out.
  bool WaitForPrograms(std::chrono::milliseconds timeout) const;

  // "C:\dir\file" -> "<prefix>/drive_c/dir/file" (case as given; Wine's
  // drive_c is case-insensitive only from Windows programs).
  std::string HostPath(const std::string& windows_path) const;
  std::optional<std::string> ReadFile(const std::string& windows_path) const;
  bool FileExists(const std::string& windows_path) const;

  // The live value through reg.exe: "REG_SZ", "REG_DWORD" (as "0x..."), ...
  struct RegValue {
    std::string type;
    std::string data;
  };
  std::optional<RegValue> QueryValue(const std::string& key, const std::string& value,
                                     RegView view = RegView::kDefault) const;
  bool KeyExists(const std::string& key, RegView view = RegView::kDefault) const;

 private:
  bool WaitForRun(const std::string& run_id, std::chrono::milliseconds timeout) const;

  std::string name_;
  std::string dir_;
};

// Runs a host program with a timeout (no Wine involved): for builder calls.
RunResult RunHost(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                  const std::map<std::string, std::string>& extra_env = {});

// The repository's root and the build's tools, from the environment the test
// runner sets (TESSARINE_SOURCE_DIR, TESSARINE_BUILDER, TESSARINE_STUB).
std::string SourceDir();
std::string BuilderPath();
std::string StubPath();

}  // namespace tharness
