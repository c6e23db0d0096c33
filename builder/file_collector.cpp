/*
 * Expands the project's file sets into a flat list of source files with their install records. For
 * each set, CollectFiles first gathers the matches of its patterns, then checks each one, works
 * out its path below the install folder and fills in the record. Output follows the order of sets
 * and patterns. The first fault ends the whole run with an error that carries a project position,
 * so a caller gets either the full list or none of it.
 */
#include "builder/file_collector.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <system_error>

#include "builder/file_glob.h"
#include "builder/install_targets.h"
#include "builder/text_encoding.h"
#include "format/file_record.h"
#include "builder/windows_names.h"
#include "format/payload_header.h"

namespace tbuild {
namespace fs = std::filesystem;
namespace {

BuildError At(const FileSet& set, std::string message) {
  return BuildError{std::move(message), set.where.file, set.where.line, set.where.column};
}

// A source file as messages show it: below the project's folder when it is there.
std::string ShownPath(const Project& project, const fs::path& path) {
  fs::path relative = path.lexically_relative(project.baseDir);
  // The relative path is empty when none can be formed, and starts with ".." when the file lies
  // outside the project folder; both show the path as it is.
  if (relative.empty() || *relative.begin() == "..") return path.string();
  return relative.generic_string();
}

uint32_t AttributesOf(const FileSet& set, fs::perms perms) {
  if (set.noAttributes) return tformat::kNoAttributes;
  // An explicit setting wins; otherwise a source without owner write permission counts as
  // read-only.
  bool readOnly = set.readOnly.value_or((perms & fs::perms::owner_write) == fs::perms::none);
  uint32_t a = (readOnly ? tformat::kRecordReadOnly : 0) | (set.hidden ? tformat::kRecordHidden : 0) |
               (set.system ? tformat::kRecordSystem : 0) | (set.archive ? tformat::kRecordArchive : 0);
  // With no bit set, the result is the same as for a set that asks for no attributes.
  return a ? a : tformat::kNoAttributes;
}

}  // namespace

// Gives the time in UTC. Rounding the day down keeps the time of day non-negative before 1970: one
// second before the epoch becomes 1969-12-31 23:59:59.
tformat::StoredDate StoredDateOf(fs::file_time_type time) {
  using namespace std::chrono;
  auto sys = time_point_cast<seconds>(file_clock::to_sys(time));
  auto day = floor<days>(sys);
  year_month_day ymd{day};
  hh_mm_ss hms{sys - day};
  return {int32_t(int(ymd.year())), int32_t(unsigned(ymd.month())), int32_t(unsigned(ymd.day())),
          int32_t(hms.hours().count()), int32_t(hms.minutes().count()),
          int32_t(hms.seconds().count())};
}

Result<std::vector<CollectedFile>> CollectFiles(const Project& project) {
  std::vector<CollectedFile> out;
  // Shared by all sets, so each target is added alongside those of earlier sets.
  InstallTargets targets(project);
  for (const FileSet& set : project.files) {
    std::optional<ExplicitDestination> destination;
    if (!set.destination.empty()) {
      auto parsed = ParseExplicitDestination(set.destination);
      if (!parsed) return At(set, parsed.error().message);
      destination = std::move(*parsed);
    }
    const std::vector<std::u16string> into = SplitPath(*Utf8ToUtf16(set.into), u"\\").parts;
    std::set<std::string> seen;
    std::vector<std::pair<GlobMatch, size_t>> matches;  // and the index of the pattern
    for (size_t i = 0; i < set.include.size(); ++i) {
      const auto& pattern = set.include[i];
      auto found = ExpandGlob(set.sourceRoot, pattern);
      if (!found) return At(set, found.error().message);
      // Tested before exclusions apply, so a pattern whose matches are all excluded is not an
      // error.
      if (found->empty() && !set.allowEmpty) {
        return At(set, "no file matches \"" + pattern + "\" in " + set.sourceRoot.string());
      }
      for (auto& m : *found) {
        bool excluded = false;
        for (const auto& ex : set.exclude) excluded |= GlobMatches(ex, m.relative);
        // A file matched by several patterns is kept once, under the first pattern, whose position
        // later messages use.
        if (!excluded && seen.insert(m.relative).second) matches.emplace_back(std::move(m), i);
      }
    }
    for (auto& [m, pattern] : matches) {
      const SourcePosition& where = pattern < set.includeWhere.size() ? set.includeWhere[pattern] : set.where;
      auto fail = [&](const std::string& message) -> BuildError {
        return BuildError{message, where.file, where.line, where.column};
      };
      const std::string shown = ShownPath(project, m.path);
      std::error_code ec;
      auto status = fs::status(m.path, ec);
      // Each step runs only if the previous one succeeded, because a successful call would clear
      // the earlier error.
      uint64_t size = ec ? 0 : fs::file_size(m.path, ec);
      auto mtime = ec ? fs::file_time_type{} : fs::last_write_time(m.path, ec);
      if (ec) return At(set, "cannot read " + m.path.string() + ": " + ec.message());
      // This limit also lets BuildArchive store the size as int32_t in its block table.
      if (size > uint64_t(tformat::kMaxBlockTableEntry)) {
        return At(set, m.path.string() + " is larger than 1 GiB, the most one file record can hold");
      }
      std::string rel = set.flatten ? m.path.filename().string() : m.relative;
      auto wideRel = Utf8ToUtf16(rel);
      if (!wideRel) return At(set, "file name is not valid UTF-8: " + m.path.string());
      // The record's name below the kind's folder: "into", then the path below
      // the source ("." and ".." can only come from a pattern's literal folders).
      std::vector<std::u16string> parts = into;
      // Set when "." or ".." was resolved, which means the plain text of the path no longer
      // matches parts.
      bool changed = false;
      // For "a/b" the parts are "a" and "b"; start then becomes 4, past the size of 3, and the
      // loop ends. Empty parts are dropped.
      for (size_t start = 0; start <= wideRel->size();) {
        size_t end = std::min(wideRel->find(u'/', start), wideRel->size());
        std::u16string part = wideRel->substr(start, end - start);
        start = end + 1;
        if (part == u".") {
          changed = true;
        } else if (part == u"..") {
          changed = true;
          // ".." may climb out of "into" but no higher: with "bin", "../lib/x.dll" gives
          // lib\x.dll, while "../../x.dll" fails here.
          if (parts.empty()) return fail(shown + " would be installed above the folder the files are installed into");
          parts.pop_back();
        } else if (!part.empty()) {
          parts.push_back(std::move(part));
        }
      }
      // Checked after resolving, so folders that ".." removed are not tested, while those from
      // "into" are.
      for (const auto& part : parts) {
        std::string fault = WindowsNameFault(part);
        if (!fault.empty()) return fail(shown + ": \"" + Utf16ToUtf8(part) + "\" " + fault);
      }
      if (auto s = targets.Add(TargetOf(project, set, destination ? &*destination : nullptr, parts), shown, where);
          !s) {
        return s.error();
      }
      std::string name = rel;
      for (char& ch : name) {
        if (ch == '/') ch = '\\';
      }
      if (!set.into.empty()) name = set.into + "\\" + name;
      // Replaces the name built from text with the resolved parts; otherwise the spelling of
      // "into" and the match is kept.
      if (changed) name = Utf16ToUtf8(JoinComponents(parts));
      CollectedFile f;
      f.source = m.path;
      f.size = size;
      f.where = where;
      auto& r = f.record;
      r.Name = Utf8ToNarrowPath(name);
      r.Kind = set.kind;
      r.Flags = set.flags;
      r.Attributes = AttributesOf(set, status.permissions());
      r.Date = StoredDateOf(mtime);
      r.Title = set.title;
      r.Icon = set.icon;
      r.Parameters = set.parameters;
      r.Destination = set.destination;
      r.Folder = set.folder;
      r.UiLevel = set.uiLevel;
      out.push_back(std::move(f));
    }
  }
  return out;
}

}  // namespace tbuild
