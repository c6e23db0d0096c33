/*
 * Parses and rewrites path text: finds roots, joins and shortens paths, and compares them without
 * regard to case. Most of it works on the characters alone; the long and 8.3 forms come from the
 * system. ResolvePath builds on TrimBlanks, IsAbsolutePath, ParentFolder and JoinPath, while
 * ParentFolder relies on PathRootLength to know where to stop. Functions that change a path in
 * place leave it untouched when they return false.
 */
#include "corelib/path.h"

#include "corelib/win.h"

#include <shlwapi.h>
#include <vector>

namespace qx {
namespace {

// PathCanonicalizeW is not told how large its output buffer is, so the buffer must hold whatever
// it can write.
constexpr size_t kCanonicalBufferChars = 64000;

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':';
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Removes one backslash at most and knows nothing of roots: "C:\" becomes "C:", so ParentFolder
// checks the root length first.
void DropTrailingBackslash(std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') path.pop_back();
}

// Asks one of the GetLongPathNameW / GetShortPathNameW pair, growing the buffer once.
// Paths of MAX_PATH units or more are given back as they are: the two forms
// are defined only within that length for paths without the "\\?\" prefix,
// and some implementations copy the path into a fixed buffer of about that
// size (Wine's overruns its stack with a path of about 1,000 units).
template <class Query>
std::wstring AskSystemForm(std::wstring_view path, Query query) {
  const std::wstring in(path);
  if (in.size() >= MAX_PATH) return in;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD n = query(in.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // When the buffer is too small the call returns the size it needs, otherwise the length without
  // the zero; so a result of at least the buffer size means "ask again".
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = query(in.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return in;
  return std::wstring(buffer.data(), n);
}

}  // namespace

std::wstring_view TrimBlanks(std::wstring_view text) {
  constexpr std::wstring_view kBlanks = L" \r\n\t";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // An empty view may hold a null pointer, which CompareStringOrdinal rejects, so empty sides are
  // settled here.
  if (a.empty() || b.empty()) return a.size() == b.size();
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Slashes separate as well as backslashes: "C:\ab/cde" has parts of 2, 2 and 3 units and gives 3.
size_t LongestNameUnits(std::wstring_view path) {
  size_t longest = 0;
  while (!path.empty()) {
    const size_t end = std::min(path.find_first_of(L"\\/"), path.size());
    longest = std::max(longest, end);
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return longest;
}

std::wstring FoldPathCase(std::wstring_view path) {
  std::wstring out(path);
  if (!out.empty())
    LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, out.data(), int(out.size()), out.data(), int(out.size()));
  return out;
}

bool IsAbsolutePath(std::wstring_view path) {
  const size_t first = path.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return false;
  path.remove_prefix(first);
  if (StartsWith(path, L"\\\\")) return true;
  return path.size() >= 3 && HasDrive(path) && path[2] == L'\\';
}

// The double backslash must be tested before the single one, or a network path would get 1. "C:x"
// gives 2 and "C:\x" gives 3.
size_t PathRootLength(std::wstring_view path) {
  if (HasDrive(path)) return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
  if (StartsWith(path, L"\\\\")) return 2;
  if (StartsWith(path, L"\\")) return 1;
  return 0;
}

bool ResolvePath(std::wstring& path, std::wstring_view base) {
  std::wstring rest(TrimBlanks(path));
  if (rest.empty() || !(IsAbsolutePath(base) || StartsWith(base, L"\\"))) return false;
  if (StartsWith(rest, L"\\\\")) return false;

  // Each leading "..\" takes one folder off the base: "..\c" against "C:\a\b" becomes "c" against
  // "C:\a". At the root the rest keeps its "..\".
  std::wstring folder(base);
  while (StartsWith(rest, L"..\\") && ParentFolder(folder)) rest.erase(0, 3);

  if (rest.front() == L'\\') {
    // A path from the root keeps only the base's drive: "\b" against "C:\a" gives "C:\b".
    path = HasDrive(folder) ? folder.substr(0, 2) + rest : rest;
    return true;
  }
  if (rest.size() < 2 || rest[1] != L':') {
    path = JoinPath(folder, rest);
    return true;
  }
  if (rest.size() >= 3 && rest[2] == L'\\') return false;  // already absolute
  // Drive-relative "D:b": the base's folders on the named drive.
  const std::wstring_view folder_without_drive =
      HasDrive(folder) ? std::wstring_view(folder).substr(2) : std::wstring_view(folder);
  // "D:b" against "C:\a" gives "D:\a\b": the named drive, then the base's folders, then the rest.
  path = rest.substr(0, 2) + JoinPath(folder_without_drive, std::wstring_view(rest).substr(2));
  return true;
}

std::wstring JoinPath(std::wstring_view a, std::wstring_view b) {
  if (a.empty()) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring joined(a);
  if (joined.back() == L'\\' && b.front() == L'\\') {
    b.remove_prefix(1);
  } else if (joined.back() != L'\\' && b.front() != L'\\') {
    joined += L'\\';
  }
  joined += b;
  return joined;
}

// Works on a copy, so a refusal changes nothing. "C:\a\" loses its backslash first, then "a", and
// ends as "C:\".
bool ParentFolder(std::wstring& path) {
  const size_t root = PathRootLength(path);
  std::wstring parent = path;
  if (parent.size() > root) DropTrailingBackslash(parent);
  if (parent.size() <= root) return false;
  const size_t slash = parent.rfind(L'\\');
  if (slash == std::wstring::npos) {
    if (root == 0) return false;
    parent.resize(root);  // "C:x" -> "C:"
  } else {
    // The cut never goes below the root: in "C:\a" the last backslash is at 2, but 3 units stay.
    parent.resize(slash < root ? root : slash);
  }
  path = std::move(parent);
  return true;
}

// False means either that the system refused the path or that it was canonical already.
bool CanonicalPath(std::wstring& path) {
  std::vector<wchar_t> buffer(kCanonicalBufferChars);
  if (!PathCanonicalizeW(buffer.data(), path.c_str())) return false;
  const std::wstring result(buffer.data());
  if (result == path) return false;
  path = result;
  return true;
}

std::wstring LongPath(std::wstring_view path) { return AskSystemForm(path, GetLongPathNameW); }

std::wstring ShortPath(std::wstring_view path) { return AskSystemForm(path, GetShortPathNameW); }

// A path without a long form is compared as given, so the 8.3 and long names of a missing file
// count as different.
bool SamePath(std::wstring_view a, std::wstring_view b) {
  auto normal = [](std::wstring_view p) {
    std::wstring out = LongPath(p);
    CanonicalPath(out);
    DropTrailingBackslash(out);
    return out;
  };
  return EqualsIgnoringCase(normal(a), normal(b));
}

// Backslashes are accepted in every mode, so a name with a folder part passes too.
bool HasIllegalPathCharacters(std::wstring_view path, int mode) {
  for (wchar_t c : path) {
    switch (c) {
      case L'/': case L'"': case L'<': case L'>': case L'|': case L';': return true;
      case L'*': if ((mode & kNameWithStar) == 0) return true; break;
      case L'?': if ((mode & kNameWithQuestionMark) == 0) return true; break;
      case L':': if (mode != kFullPath) return true; break;
      default: break;
    }
  }
  return false;
}

}  // namespace qx
