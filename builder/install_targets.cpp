/*
 * Works out where a file record will land and refuses records that cannot be installed together. A
 * destination text is parsed into a root and components, TargetOf combines these with the set's
 * kind, flags and file name, and InstallTargets::Add checks the result against length limits and
 * earlier records. Two maps keyed by folded path carry the state between calls, one for files and
 * one for the folders they lie in, so a conflict is found whichever record comes first. Roots are
 * compared as text, which is why TargetOf gives the known folder variables one spelling.
 */
#include "builder/install_targets.h"

#include "builder/text_encoding.h"
#include "builder/windows_names.h"
#include "format/file_record.h"
#include "format/path_limits.h"

namespace tbuild {
namespace {


bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t'; }

bool IsLetter(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return FoldCase(a) == FoldCase(b); }

std::string Quoted(std::u16string_view path) { return "\"" + Utf16ToUtf8(path) + "\""; }

// The folder a kind's records go to when the set names no destination.
std::u16string KindFolder(uint32_t kind) {
  switch (tformat::KindTraits(kind).folder) {
    case tformat::KindFolder::kShared: return u"%SharedDir%";
    case tformat::KindFolder::kFonts: return u"%FontDir%";
    case tformat::KindFolder::kSystem: return u"%SystemDir%";
    case tformat::KindFolder::kInstallation:
    case tformat::KindFolder::kNone: break;
  }
  return u"%InstallDir%";
}

// Length of the joined path: the names plus one separator between neighbours, so {"a", "bcd"}
// counts 5.
size_t Units(const std::vector<std::u16string>& parts) {
  size_t n = parts.empty() ? 0 : parts.size() - 1;
  for (const auto& p : parts) n += p.size();
  return n;
}

// The default installation folder is known at build time unless the
// installer works it out: variables, the Windows folder ("<os>"), the
// prerequisite's folder or a registry value.
std::optional<std::u16string> KnownInstallDir(const Project& project) {
  const auto& c = project.config;
  std::u16string dir = c.DefaultInstallDir.empty() ? c.DisplayName : c.DefaultInstallDir;
  // The literals below are in upper case and rely on FoldCase yielding upper case.
  std::u16string folded = FoldCase(dir);
  if (dir.find(u'%') != std::u16string::npos || folded.find(u"<OS>") != std::u16string::npos ||
      folded == u"<MASTER>" || folded.starts_with(u"HKLM\\") || folded.starts_with(u"HKCU\\")) {
    return std::nullopt;
  }
  return dir;
}

}  // namespace

Result<ExplicitDestination> ParseExplicitDestination(std::u16string_view text) {
  ExplicitDestination d;
  d.text = text;
  // The installer trims blanks around the destination before it resolves it.
  std::u16string_view rest = text;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  // "readme.txt" renames, "docs\" keeps names, and "docs\a.txt" does neither: its last part is the
  // file's new name in that folder.
  d.renames = rest.find(u'\\') == std::u16string_view::npos;
  d.keepsNames = rest.ends_with(u'\\');
  size_t rootEnd = 0;  // where the components below the root start
  // Tested before the single backslash, which a network path also starts with.
  if (rest.starts_with(u"\\\\")) {
    d.root = u"\\\\";
    rootEnd = 2;
  } else if (rest.starts_with(u"\\")) {
    d.root = u"\\";
    rootEnd = 1;
  } else if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == u':') {
    d.root = rest.substr(0, 2);
    // "C:\Data" and "C:Data" both get the root "C:"; only the first has a separator to skip.
    rootEnd = rest.size() > 2 && rest[2] == u'\\' ? 3 : 2;
  } else if (size_t first = rest.find(u'\\'); !d.renames && rest.substr(0, first).find(u'%') != std::u16string_view::npos) {
    // A variable counts as root only in the first component and only if a backslash follows:
    // "%CommonDir%\Acme\" gives the root "%CommonDir%" and rootEnd 12.
    d.root = rest.substr(0, first);
    rootEnd = first + 1;
  }
  PathComponents split = SplitPath(rest.substr(rootEnd), u"\\");
  if (split.climbs) {
    if (d.root.empty()) {
      return BuildError{"destination " + Quoted(text) +
                        " leaves the folder it is installed into; name other folders with a folder variable "
                        "such as %CommonDir%"};
    }
    return BuildError{"destination " + Quoted(text) + " climbs above " + Quoted(d.root)};
  }
  // Only the components below the root are held to the Windows name rules.
  for (const auto& part : split.parts) {
    std::string fault = WindowsNameFault(part);
    if (!fault.empty()) return BuildError{"destination " + Quoted(text) + ": " + Quoted(part) + " " + fault};
  }
  d.parts = std::move(split.parts);
  if (split.changed) {
    if (d.parts.empty() && d.root.empty()) {
      return BuildError{"destination " + Quoted(text) + " names no folder once \".\" and \"..\" are applied"};
    }
    // Keeps leading blanks and root as typed and replaces the rest: "  C:\a\..\b\" has 2 blanks
    // and rootEnd 3, so 5 units stay and the text becomes "  C:\b\".
    d.text = std::u16string(text.substr(0, text.size() - rest.size() + rootEnd)) + JoinComponents(d.parts);
    // The final backslash must come back, because it is what makes files keep their own names.
    if (d.keepsNames && !d.parts.empty()) d.text += u'\\';
  }
  return d;
}

std::u16string InstallTarget::Path() const {
  std::u16string out = root;
  // Roots such as "\" already end with a separator, while "C:" or a variable needs one.
  if (!parts.empty() && !out.empty() && out.back() != u'\\') out += u'\\';
  return out + JoinComponents(parts);
}

InstallTarget TargetOf(const Project& project, const FileSet& set, const ExplicitDestination* destination,
                       const std::vector<std::u16string>& name) {
  InstallTarget t;
  const std::u16string fileName = name.empty() ? std::u16string() : name.back();
  auto uninstallFolder = [&] {
    t.root = u"%InstallDir%";
    t.parts = SplitPath(project.config.UninstallSubdir, u"\\/").parts;
  };
  if (destination) {
    if (destination->root.empty()) {
      // Only the shared kind has its own folder here; other kinds, fonts included, go to the
      // installation folder when the destination has no root.
      t.root = set.kind == uint32_t(tformat::FileKind::kShared) ? u"%SharedDir%" : u"%InstallDir%";
    } else if (EqualsNoCase(destination->root, u"%UninstallDir%")) {
      // Rewritten as the installation folder plus its subfolder, so a file sent there by variable
      // and one sent by flag get equal paths and can be seen to collide.
      uninstallFolder();
    } else {
      t.root = destination->root;
      for (std::u16string_view known : {u"%InstallDir%", u"%SharedDir%", u"%FontDir%", u"%SystemDir%"}) {
        // One spelling lets Add compare the root exactly and keeps "%installdir%" from looking
        // like a different folder.
        if (EqualsNoCase(t.root, known)) t.root = known;
      }
    }
    // Appended, not assigned: uninstallFolder may already have put components there.
    t.parts.insert(t.parts.end(), destination->parts.begin(), destination->parts.end());
    // Only the last component of `name` is used, so folders below the source are not recreated
    // under an explicit destination.
    if (destination->keepsNames) t.parts.push_back(fileName);
  } else if (set.flags & tformat::kRecordToUninstallFolder) {
    uninstallFolder();
    t.parts.push_back(fileName);
  } else {
    t.root = KindFolder(set.kind);
    t.parts = name;
  }
  return t;
}

InstallTargets::InstallTargets(const Project& project) {
  if (auto dir = KnownInstallDir(project)) {
    installDir_ = *dir;
    // "D:\App" and "D:\App\" both count 7. Left unset when the folder is unknown, and Add then
    // skips the full path check.
    installDirUnits_ = dir->size() + (dir->ends_with(u'\\') ? 0 : 1);  // and the separator
  }
}

std::string InstallTargets::Describe(const Seen& seen) {
  std::string out = seen.source;
  if (seen.where.line > 0) out += " (line " + std::to_string(seen.where.line) + ")";
  return out;
}

Status InstallTargets::Add(const InstallTarget& target, const std::string& source, const SourcePosition& where) {
  auto fail = [&](const std::string& message) -> Status {
    return BuildError{message, where.file, where.line, where.column};
  };
  const std::u16string path = target.Path();
  for (const std::u16string& part : target.parts) {
    if (part.size() > tformat::kMaxNameUnits)
      return fail(source + " would be installed with a name of " + std::to_string(part.size()) +
                  " UTF-16 units; Windows takes at most " + std::to_string(tformat::kMaxNameUnits) + " in one name");
  }
  // Counts only what lies below the root, whose real length may depend on the target system.
  const size_t below = Units(target.parts);
  if (below > tformat::kMaxDestinationUnits) {
    return fail(source + " would be installed as a path of " + std::to_string(below) +
                " UTF-16 units below " + Quoted(target.root) + "; Windows takes at most " +
                std::to_string(tformat::kMaxDestinationUnits) + " below a folder");
  }
  if (installDirUnits_ && target.root == u"%InstallDir%" && *installDirUnits_ + below > tformat::kMaxPathUnits) {
    return fail(source + " would be installed as a path of " + std::to_string(*installDirUnits_ + below) +
                " UTF-16 units in the installation folder " + Quoted(installDir_) + "; Windows takes at most " +
                std::to_string(tformat::kMaxPathUnits));
  }

  Seen mine{path, source, where};
  const std::u16string key = FoldCase(path);
  // try_emplace leaves an existing entry alone, so on a clash `it` still points to the earlier
  // record, which the message names.
  if (auto [it, added] = files_.try_emplace(key, mine); !added) {
    const Seen& other = it->second;
    if (other.path == path) {
      return fail(source + " and " + Describe(other) + " are both installed as " + Quoted(path));
    }
    return fail(source + " is installed as " + Quoted(path) + " and " + Describe(other) + " as " +
                Quoted(other.path) + ": the names differ only in letter case, and Windows would put one over the other");
  }
  // An earlier record needs this path as a folder; the loop below finds the reverse case, an
  // earlier file where this record needs a folder.
  if (auto it = folders_.find(key); it != folders_.end()) {
    return fail(source + " is installed as " + Quoted(path) + ", a folder that " + Describe(it->second) +
                " is installed into");
  }
  // Every folder the file lies in, below the root.
  for (size_t n = 1; n < target.parts.size(); ++n) {
    // Takes the first n components, never the full path: for a\b\c.txt it builds "a" and then
    // "a\b".
    InstallTarget folder{target.root, {target.parts.begin(), target.parts.begin() + n}};
    std::u16string folderPath = folder.Path();
    std::u16string folderKey = FoldCase(folderPath);
    if (auto it = files_.find(folderKey); it != files_.end()) {
      return fail(source + " is installed into " + Quoted(folderPath) + ", which " + Describe(it->second) +
                  " is installed as a file");
    }
    // The first record to use a folder stays its owner, and later messages name that one.
    folders_.try_emplace(std::move(folderKey), mine);
  }
  return Ok();
}

}  // namespace tbuild
