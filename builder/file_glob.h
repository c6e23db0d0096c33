// Glob patterns over a source folder: "*" and "?" within one path component,
// "[abc]"/"[a-z]"/"[!x]" classes, and "**" for any number of folders. Results
// come sorted by their relative path so that builds are reproducible.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"

namespace tbuild {

struct GlobMatch {
  std::filesystem::path path;  // the file on disk
  std::string relative;        // below the root, components separated by "/"
};

// `relative` uses "/" between components.
bool GlobMatches(std::string_view pattern, std::string_view relative);

// Every regular file below `root` whose relative path matches `pattern`.
Result<std::vector<GlobMatch>> ExpandGlob(const std::filesystem::path& root,
                                          std::string_view pattern);

// The relative path under which ExpandGlob(root, pattern) lists `file` when
// it is there, whether or not it is there yet; nullopt when the pattern does
// not reach it. Both paths are compared with links resolved.
std::optional<std::string> GlobNameOf(const std::filesystem::path& root, std::string_view pattern,
                                      const std::filesystem::path& file);

}  // namespace tbuild
