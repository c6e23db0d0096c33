// The setup a build writes must be none of the build's inputs: not the
// project file, the stub, a file the project reads or packages, nor a file one
// of its file sets would package (the next build would read its own output).
#pragma once

#include <filesystem>
#include <vector>

#include "builder/build_error.h"
#include "builder/file_collector.h"
#include "builder/project.h"

namespace tbuild {

// `files` are the project's collected files. Compares by the file system's
// identity (links, other spellings of a path) where the output already exists,
// and checks its temporary file ("<output>.partial") too.
Status CheckOutputPath(const Project& project, const std::vector<CollectedFile>& files,
                       const std::filesystem::path& stub, const std::filesystem::path& output);

}  // namespace tbuild
