/*
 * Compares the output path and its temporary file with what the build reads, then tests whether
 * the project's own patterns would take the output next time. CheckOutputPath goes from the few
 * single files to the long list of packaged ones and returns at the first clash, with the position
 * in the project where one is known. The pattern test comes last and works on names, so it also
 * covers an output that does not exist yet.
 */
#include "builder/output_checks.h"

#include <system_error>

#include "builder/file_glob.h"

namespace tbuild {
namespace fs = std::filesystem;
namespace {

BuildError At(const SourcePosition& where, std::string message) {
  return BuildError{std::move(message), where.file, where.line, where.column};
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A failed query, say for a path that does not exist, counts as a different file.
  return fs::equivalent(a, b, ec) && !ec;
}

// A file set whose patterns take the output: a later build would package it.
Status CheckNotPackaged(const Project& project, const fs::path& output) {
  for (const FileSet& set : project.files) {
    for (size_t i = 0; i < set.include.size(); ++i) {
      auto name = GlobNameOf(set.sourceRoot, set.include[i], output);
      if (!name) continue;
      bool excluded = false;
      for (const auto& ex : set.exclude) excluded |= GlobMatches(ex, *name);
      if (excluded) continue;
      // Falls back to the position of the whole set when this pattern has none of its own.
      return At(i < set.includeWhere.size() ? set.includeWhere[i] : set.where,
                "the setup " + output.string() + " would be written into the folder this file set packages (\"" +
                    set.include[i] + "\" matches \"" + *name +
                    "\"), so a build would read its own output; write the setup to another folder or exclude \"" +
                    *name + "\"");
    }
  }
  return Ok();
}

}  // namespace

Status CheckOutputPath(const Project& project, const std::vector<CollectedFile>& files, const fs::path& stub,
                       const fs::path& output) {
  fs::path partial = output;
  // Must match the name OutputFile builds for its temporary file, or the wrong path would be
  // compared.
  partial += ".partial";
  struct Written {
    const fs::path& path;
    std::string what;
  };
  const Written written[] = {{output, "-o " + output.string()},
                             {partial, "the temporary file " + partial.string() + " of -o " + output.string()}};
  std::error_code ec;
  for (const auto& w : written) {
    if (!fs::exists(w.path, ec)) continue;
    if (SameFile(w.path, project.path)) {
      return BuildError{w.what + " is the project file itself: the build would overwrite it",
                        project.path.string()};
    }
    if (SameFile(w.path, stub)) {
      return BuildError{w.what + " is the stub: the build would overwrite it", stub.string()};
    }
    for (const auto& input : project.inputs) {
      if (SameFile(w.path, input.path)) {
        return At(input.where, w.what + " is " + input.path.string() +
                                   ", which the project reads: the build would overwrite it");
      }
    }
    // Sizes first: a size comparison instead of two queries of the file
    // system for nearly every packaged file.
    const uintmax_t size = fs::file_size(w.path, ec);
    for (const auto& f : files) {
      // If the size could not be read, ec is set and each packaged file is compared by identity.
      if ((ec || f.size == size) && SameFile(w.path, f.source)) {
        return At(f.where, w.what + " is " + f.source.string() +
                               ", which this file set packages: the build would overwrite it");
      }
    }
  }
  // Not there yet (or excluded from this build): it must not become an input of the next.
  if (auto s = CheckNotPackaged(project, output); !s) return s;
  return Ok();
}

}  // namespace tbuild
