// Builds small setups for end-to-end tests: a project file and its source
// files in a scratch folder, turned into a setup with tessarine-build.
#pragma once

#include <string>
#include <vector>

namespace tharness {

struct SourceFile {
  std::string name;  // relative, "/" separated
  std::string content;
};

// A scratch folder under the build's temp area, removed by the destructor.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// Writes `project_toml` and `files` into `dir` and builds `dir`/setup.exe.
// Returns the setup's path, or an empty string with `error` set.
std::string BuildSetup(const ScratchDir& dir, const std::string& project_toml,
                       const std::vector<SourceFile>& files, std::string* error = nullptr);

}  // namespace tharness
