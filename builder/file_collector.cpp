#include "builder/file_collector.h"

#include <chrono>
#include <set>
#include <system_error>

#include "builder/file_glob.h"
#include "builder/text_encoding.h"
#include "format/file_record.h"
#include "format/payload_header.h"

namespace tbuild {
namespace fs = std::filesystem;
namespace {

BuildError At(const FileSet& set, std::string message) {
  return BuildError{std::move(message), set.where.file, set.where.line, set.where.column};
}

uint32_t AttributesOf(const FileSet& set, fs::perms perms) {
  if (set.noAttributes) return tformat::kNoAttributes;
  bool readOnly = set.readOnly.value_or((perms & fs::perms::owner_write) == fs::perms::none);
  uint32_t a = (readOnly ? tformat::kRecordReadOnly : 0) | (set.hidden ? tformat::kRecordHidden : 0) |
               (set.system ? tformat::kRecordSystem : 0) | (set.archive ? tformat::kRecordArchive : 0);
  return a ? a : tformat::kNoAttributes;
}

}  // namespace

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
  for (const FileSet& set : project.files) {
    std::set<std::string> seen;
    std::vector<GlobMatch> matches;
    for (const auto& pattern : set.include) {
      auto found = ExpandGlob(set.sourceRoot, pattern);
      if (!found) return At(set, found.error().message);
      if (found->empty() && !set.allowEmpty) {
        return At(set, "no file matches \"" + pattern + "\" in " + set.sourceRoot.string());
      }
      for (auto& m : *found) {
        bool excluded = false;
        for (const auto& ex : set.exclude) excluded |= GlobMatches(ex, m.relative);
        if (!excluded && seen.insert(m.relative).second) matches.push_back(std::move(m));
      }
    }
    for (auto& m : matches) {
      std::error_code ec;
      auto status = fs::status(m.path, ec);
      uint64_t size = ec ? 0 : fs::file_size(m.path, ec);
      auto mtime = ec ? fs::file_time_type{} : fs::last_write_time(m.path, ec);
      if (ec) return At(set, "cannot read " + m.path.string() + ": " + ec.message());
      if (size > uint64_t(tformat::kMaxBlockTableEntry)) {
        return At(set, m.path.string() + " is larger than 1 GiB, the most one file record can hold");
      }
      std::string rel = set.flatten ? m.path.filename().string() : m.relative;
      if (!Utf8ToUtf16(rel)) return At(set, "file name is not valid UTF-8: " + m.path.string());
      std::string name = rel;
      for (char& ch : name) {
        if (ch == '/') ch = '\\';
      }
      if (!set.into.empty()) name = set.into + "\\" + name;
      CollectedFile f;
      f.source = m.path;
      f.size = size;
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
