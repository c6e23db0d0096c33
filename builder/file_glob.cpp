/*
 * Matches slash-separated relative paths against glob patterns and lists the files a pattern
 * reaches below a root. Pattern and path are first cut into components; one recursive matcher
 * pairs components and lets "**" take a run of them, while another matches characters inside a
 * single component, so "*" cannot cross a "/". A listing does not walk the whole root: leading
 * folders without wildcards are joined to it and the walk begins there. Naming a single file
 * starts from the same folder and prefix.
 */
#include "builder/file_glob.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace tbuild {
namespace fs = std::filesystem;
namespace {

// The views point into `path`, whose text must outlive them. Empty components are dropped, so
// "a//b/" gives "a" and "b", and "" gives none.
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// Matches one character class starting at p[0] == '['; advances p past it.
bool MatchClass(std::string_view& p, char c) {
  size_t i = 1;
  bool negate = i < p.size() && (p[i] == '!' || p[i] == '^');
  if (negate) ++i;
  bool found = false;
  // A "]" in first place is a member, not the end: "[]a]" matches "]" or "a".
  size_t first = i;
  for (; i < p.size() && (p[i] != ']' || i == first); ++i) {
    // A "-" right before the closing "]" is a plain member: "[a-]" matches "a" or "-".
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      if (c >= p[i] && c <= p[i + 2]) found = true;
      i += 2;
    } else if (p[i] == c) {
      found = true;
    }
  }
  // Without a closing "]" the loop runs to the end, and the minimum keeps the removal within the
  // pattern.
  p.remove_prefix(std::min(i + 1, p.size()));
  return found != negate;
}

bool MatchComponent(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    if (p[0] == '*') {
      p.remove_prefix(1);
      // k runs up to s.size() itself, so "*" may also take everything that is left or, at k = 0,
      // nothing.
      for (size_t k = 0; k <= s.size(); ++k) {
        if (MatchComponent(p, s.substr(k))) return true;
      }
      return false;
    }
    if (s.empty()) return false;
    if (p[0] == '[') {
      if (!MatchClass(p, s[0])) return false;
    } else {
      if (p[0] != '?' && p[0] != s[0]) return false;
      p.remove_prefix(1);
    }
    s.remove_prefix(1);
  }
  return s.empty();
}

bool MatchParts(std::span<const std::string_view> p, std::span<const std::string_view> s) {
  if (p.empty()) return s.empty();
  if (p[0] == "**") {
    for (size_t k = 0; k <= s.size(); ++k) {
      if (MatchParts(p.subspan(1), s.subspan(k))) return true;
    }
    return false;
  }
  return !s.empty() && MatchComponent(p[0], s[0]) && MatchParts(p.subspan(1), s.subspan(1));
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view relative) {
  auto p = SplitComponents(pattern);
  auto s = SplitComponents(relative);
  return MatchParts(p, s);
}

namespace {

// The folder a pattern's listing starts in: below its literal leading folders.
struct GlobStart {
  fs::path folder;
  std::string prefix;  // those folders, each followed by "/"
  // Views into the pattern given to StartOf, valid only while that text lives.
  std::vector<std::string_view> parts;
  size_t literal = 0;  // how many of the parts they are
  // The count is tested first, so an empty pattern, with no parts, never reads parts[literal].
  bool IsLiteral() const { return parts.size() == literal + 1 && !HasWildcard(parts[literal]); }
};

GlobStart StartOf(const fs::path& root, std::string_view pattern) {
  GlobStart s;
  s.parts = SplitComponents(pattern);
  s.folder = root;
  while (s.literal + 1 < s.parts.size() && !HasWildcard(s.parts[s.literal]) && s.parts[s.literal] != "**") {
    s.folder /= std::string(s.parts[s.literal]);
    s.prefix += std::string(s.parts[s.literal]) + "/";
    ++s.literal;
  }
  return s;
}

}  // namespace

std::optional<std::string> GlobNameOf(const fs::path& root, std::string_view pattern, const fs::path& file) {
  GlobStart s = StartOf(root, pattern);
  auto resolved = [](const fs::path& path) {
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist yet.
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::path() : out;
  };
  fs::path start = resolved(s.folder);
  fs::path target = resolved(file);
  if (start.empty() || target.empty()) return std::nullopt;
  if (s.IsLiteral()) {
    if (resolved(s.folder / std::string(s.parts[s.literal])) != target) return std::nullopt;
    return s.prefix + std::string(s.parts[s.literal]);
  }
  fs::path below = target.lexically_relative(start);
  // A leading ".." means the file lies outside the starting folder.
  if (below.empty() || *below.begin() == "..") return std::nullopt;
  std::string name = s.prefix + below.generic_string();
  if (!GlobMatches(pattern, name)) return std::nullopt;
  return name;
}

Result<std::vector<GlobMatch>> ExpandGlob(const fs::path& root, std::string_view pattern) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    return BuildError{"source folder does not exist: " + root.string()};
  }
  // Start below the literal leading folders of the pattern.
  GlobStart s = StartOf(root, pattern);
  const fs::path& start = s.folder;
  const std::string& prefix = s.prefix;
  std::vector<GlobMatch> out;
  // A literal pattern needs no walk, and a missing file gives an empty list, not an error.
  if (s.IsLiteral()) {
    fs::path file = start / std::string(s.parts[s.literal]);
    if (fs::is_regular_file(file, ec)) out.push_back({file, prefix + std::string(s.parts[s.literal])});
    return out;
  }
  if (!fs::is_directory(start, ec)) return out;
  for (fs::recursive_directory_iterator it(start, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = prefix + it->path().lexically_relative(start).generic_string();
    if (GlobMatches(pattern, rel)) out.push_back({it->path(), std::move(rel)});
  }
  if (ec) return BuildError{"cannot list " + start.string() + ": " + ec.message()};
  // Directory iteration has no specified order, so the sort fixes it.
  std::sort(out.begin(), out.end(),
            [](const GlobMatch& a, const GlobMatch& b) { return a.relative < b.relative; });
  return out;
}

}  // namespace tbuild
