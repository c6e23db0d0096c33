/*
 * Turns a text of file specifications into a list of existing paths, collecting complaints instead
 * of stopping at the first bad entry. Lines are split into items, each item is made absolute and
 * enumerated on disk, and its matches pass a duplicate check before joining the results. One
 * parser object serves the whole text, because the folder context and the set of seen paths carry
 * over from line to line. Name forms and sorting are applied once, at the end.
 */
#include "corelib/file_list_parser.h"

#include "corelib/file_enum.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/win.h"

#include <algorithm>
#include <unordered_set>

namespace qx {
namespace {

constexpr std::wstring_view kSubFoldersSuffix = L" /s";

// The views point into `text`, which must outlive them. Only the line feed is cut away, so a
// carriage return before it stays in the line.
std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // "a\nb\n" splits into "a", "b" and an empty rest; dropping that rest leaves the two real lines.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // the final line break
  return lines;
}

std::vector<std::wstring_view> SplitItems(std::wstring_view line) {
  std::vector<std::wstring_view> items;
  for (size_t start = 0; start <= line.size();) {
    size_t end = line.find(L';', start);
    if (end == std::wstring_view::npos) end = line.size();
    const std::wstring_view item = TrimBlanks(line.substr(start, end - start));
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

std::wstring UpperCase(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

bool HasWildcards(std::wstring_view item) { return item.find_first_of(L"*?") != std::wstring_view::npos; }

class SpecificationParser {
 public:
  SpecificationParser(std::wstring_view default_folder, uint32_t options, std::wstring& messages)
      : context_(default_folder), options_(options), messages_(messages) {}

  // A " /s" at the end of the line applies to every item on it: "C:\a\*.txt;C:\b\*.txt /s"
  // searches below both folders.
  void ParseLine(std::wstring_view line, int line_number, bool cite_line) {
    line_reference_.clear();
    // The trailing blank lets the reference be spliced into a sentence; when no line is cited the
    // empty string leaves the sentence intact.
    if (cite_line) line_reference_ = L"on line " + std::to_wstring(line_number) + L" ";
    bool recurse = false;
    if (line.ends_with(kSubFoldersSuffix)) {
      recurse = true;
      line = TrimBlanks(line.substr(0, line.size() - kSubFoldersSuffix.size()));
    }
    for (std::wstring_view item : SplitItems(line)) ParseItem(item, recurse);
  }

  // Moves the list out, so it is called once, after the last line.
  std::vector<std::wstring> TakeResults() { return std::move(results_); }

 private:
  void ParseItem(std::wstring_view item, bool recurse) {
    std::wstring path(item);
    // The path is tested again after resolving, because a context that is itself relative cannot
    // make it absolute.
    if (!IsAbsolutePath(path) && !(!context_.empty() && ResolvePath(path, context_) && IsAbsolutePath(path))) {
      messages_ += L"The file specification \"" + std::wstring(item) + L"\" " + line_reference_ +
                   L"is not an absolute path.  Please include the drive and directory.\r\n";
      return;
    }
    const bool names_folder = path.ends_with(L'\\');
    // With the backslash left on, the enumeration would see an empty mask instead of the folder's
    // name.
    if (names_folder) path.pop_back();

    // A fresh result for each item lets an empty list mean that this very item matched nothing.
    FileEnumeration found;
    const uint32_t enumerate = names_folder ? kEnumOnlyFolders : 0;
    EnumerateFiles(recurse ? path + std::wstring(kSubFoldersSuffix) : path, enumerate, found);
    if (found.paths.empty()) {
      ComplainNoMatch(item, names_folder);
      return;
    }
    for (std::wstring& match : found.paths) Add(names_folder ? match + L"\\" : std::move(match));
    // Only a plain folder that was found becomes the context; a wildcard or a recursive search may
    // match several. It already holds for later items on the same line.
    if (names_folder && !HasWildcards(item) && !recurse) context_ = path;
  }

  void Add(std::wstring path) {
    // The upper-case key makes "C:\A.txt" and "c:\a.TXT" the same file, while the results keep the
    // spelling found first.
    if (!seen_.insert(UpperCase(path)).second && (options_ & kListAllowDuplicates) == 0) {
      messages_ += L"The file \"" + path + L"\" occurs more than once.\r\n";
      return;
    }
    results_.push_back(std::move(path));
  }

  void ComplainNoMatch(std::wstring_view item, bool names_folder) {
    const bool wildcards = HasWildcards(item);
    messages_ += names_folder ? L"The folder" : L"The file";
    if (wildcards) messages_ += L" specification";
    messages_ += L" \"" + std::wstring(item) + L"\" " + line_reference_;
    messages_ += wildcards ? L"does not match any files.\r\n" : L"does not exist.\r\n";
  }

  std::wstring context_;
  uint32_t options_;
  std::wstring& messages_;
  std::wstring line_reference_;
  std::unordered_set<std::wstring> seen_;
  std::vector<std::wstring> results_;
};

void ApplyForms(std::vector<std::wstring>& results, uint32_t options) {
  // Long names win when both forms are requested. This runs after the duplicate check, which
  // therefore compares paths as they were enumerated.
  if (options & kListLongNames) {
    for (std::wstring& path : results) path = LongPath(path);
  } else if (options & kListShortNames) {
    for (std::wstring& path : results) path = ShortPath(path);
  }
  if (options & kListSorted) {
    std::sort(results.begin(), results.end(), [](const std::wstring& a, const std::wstring& b) {
      // An ordinal comparison that ignores case, so the order does not depend on the user's
      // locale.
      return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
  }
}

}  // namespace

std::vector<std::wstring> ParseFileSpecifications(std::wstring_view text, std::wstring_view default_folder,
                                                  uint32_t options, std::wstring& messages) {
  if (!default_folder.empty() && !FolderExists(default_folder)) {
    // Only a complaint: parsing goes on, since absolute entries do not need the default folder.
    messages += L"The default path \"" + std::wstring(default_folder) + L"\" does not exist.\r\n";
  }
  if (TrimBlanks(text).empty()) {
    if (options & kListRequired) messages += L"No files were specified.\r\n";
    return {};
  }
  const std::vector<std::wstring_view> lines = SplitLines(text);
  SpecificationParser parser(default_folder, options, messages);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::wstring_view line = TrimBlanks(lines[i]);
    if (line.empty() || ((options & kListComments) && line.front() == L';')) continue;
    parser.ParseLine(line, static_cast<int>(i + 1), lines.size() > 1 || i > 0);
  }
  std::vector<std::wstring> results = parser.TakeResults();
  ApplyForms(results, options);
  return results;
}

}  // namespace qx
