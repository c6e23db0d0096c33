// Where the installer puts each file record, worked out at build time as far
// as it can be without the target system: a folder (the installation folder,
// another folder the installer knows, a folder variable, a drive) and the path
// below it. The builder refuses what the installer could not install: names
// Windows does not take, paths that leave their folder or are too long, and
// two files that would land on one another.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"
#include "builder/project.h"

namespace tbuild {

// A file set's explicit destination, checked.
struct ExplicitDestination {
  // Where the path starts: "" (the kind's folder: the shared folder for kind
  // shared, else the installation folder), a first component with a variable
  // ("%CommonDir%"), a drive ("C:"), "\" (the installation drive's root) or
  // "\\" (a network path).
  std::u16string root;
  std::vector<std::u16string> parts;  // below the root, "." and ".." applied
  bool keepsNames = false;  // ends with "\": each file keeps its own name in that folder
  bool renames = false;     // no "\" at all: a new name in the kind's folder
  std::u16string text;      // as it is stored: the project's text, "." and ".." applied
};

// The fault is a message without a position.
Result<ExplicitDestination> ParseExplicitDestination(std::u16string_view text);

struct InstallTarget {
  // "%InstallDir%", "%SharedDir%", "%FontDir%", "%SystemDir%", or an explicit
  // destination's root.
  std::u16string root;
  std::vector<std::u16string> parts;

  std::u16string Path() const;  // root\parts, for messages
};

// Where a record of `set` goes; `name` is its path below the kind's folder
// (the set's "into" and the file's path below the source). `destination` is
// the set's parsed destination, or null.
InstallTarget TargetOf(const Project& project, const FileSet& set, const ExplicitDestination* destination,
                       const std::vector<std::u16string>& name);

// Collects the targets of every record and refuses: two records with one
// target, also when the paths differ only in letter case; a path that is a
// file for one record and a folder for another; a path below its folder
// longer than tformat::kMaxDestinationUnits; and, when the installation
// folder is known at build time (no variables), a full path longer than
// tformat::kMaxPathUnits.
class InstallTargets {
 public:
  explicit InstallTargets(const Project& project);

  // `source` names the file in messages; `where` is the position errors name.
  Status Add(const InstallTarget& target, const std::string& source, const SourcePosition& where);

 private:
  struct Seen {
    std::u16string path;
    std::string source;
    SourcePosition where;
  };
  static std::string Describe(const Seen& seen);

  std::optional<size_t> installDirUnits_;  // when the installation folder has no variables
  std::u16string installDir_;
  std::map<std::u16string, Seen> files_;    // by folded path
  std::map<std::u16string, Seen> folders_;  // every folder a file lies in, by folded path
};

}  // namespace tbuild
