/*
 * Writes a project and its sources into a scratch folder, then runs the builder on the host to
 * turn them into setup.exe. The setup lives inside that folder, so the ScratchDir must outlive
 * each use of the returned path.
 */
#include "tests/e2e/setup_build.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "tests/harness/wine_prefix.h"

namespace fs = std::filesystem;

namespace tharness {

ScratchDir::ScratchDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  // The process id separates concurrent test processes, the counter folders within one: tag
  // "payload" in process 812 gives tessarine-e2e-payload-812-0 first.
  path_ = (fs::temp_directory_path() / ("tessarine-e2e-" + tag + "-" + std::to_string(getpid()) + "-" +
                                        std::to_string(counter++)))
              .string();
  // Process ids recur, so a killed run may have left this name behind.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& relative, const std::string& content) const {
  const fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string BuildSetup(const ScratchDir& dir, const std::string& project_toml,
                       const std::vector<SourceFile>& files, std::string* error) {
  for (const auto& f : files) dir.Write("src/" + f.name, f.content);
  const std::string project = dir.Write("project.toml", project_toml);
  const std::string out = dir.path() + "/setup.exe";
  const RunResult r = RunHost({BuilderPath(), "-q", "--stub", StubPath(), project, "-o", out},
                              std::chrono::seconds(120));
  if (r.exit_code != 0) {
    if (error) *error = r.err + r.out;
    return {};
  }
  return out;
}

}  // namespace tharness
