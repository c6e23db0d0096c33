// Reads a project file (TOML) into a Project. Every error names the file and,
// where it comes from a value, its line and column.
#pragma once

#include <filesystem>
#include <string_view>

#include "builder/build_error.h"
#include "builder/project.h"

namespace tbuild {

Result<Project> ParseProjectFile(const std::filesystem::path& path);
// `path` names the text in errors; relative paths start at its folder.
Result<Project> ParseProjectText(std::string_view text, const std::filesystem::path& path);

}  // namespace tbuild
