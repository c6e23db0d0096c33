/*
 * Splits a pattern into folder and mask, then walks the folder with the system's find calls and
 * appends what passes the option filters to the caller's result. Each folder's own matches are
 * listed before its sub-folders are entered, so parents come ahead of children. An abort flag is
 * polled before every entry, and a false return unwinds all levels of the recursion at once.
 * Whatever was appended before an abort stays in the result.
 */
#include "corelib/file_enum.h"

#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/win.h"

namespace qx {
namespace {

constexpr std::wstring_view kSubFoldersSuffix = L" /s";

bool IsDots(std::wstring_view name) { return name == L"." || name == L".."; }

bool IsShellFile(std::wstring_view name) {
  return EqualsIgnoringCase(name, L"thumbs.db") || EqualsIgnoringCase(name, L"desktop.ini");
}

class Enumerator {
 public:
  Enumerator(uint32_t options, FileEnumeration& out, const std::atomic<bool>* abort)
      : options_(options), out_(out), abort_(abort) {}

  // Lists `mask` in `folder`, then below it when asked; false when aborted.
  bool Run(const std::wstring& folder, const std::wstring& mask, const std::wstring& relative, bool recurse) {
    if (!ListMatches(folder, mask, relative)) return false;
    return !recurse || ListSubFolders(folder, mask, relative);
  }

  int count() const { return count_; }

 private:
  bool Aborted() const { return abort_ && abort_->load(); }

  bool ListMatches(const std::wstring& folder, const std::wstring& mask, const std::wstring& relative) {
    WIN32_FIND_DATAW data;
    UniqueFindHandle find(FindFirstFileW(JoinPath(folder, mask).c_str(), &data));
    // A folder that cannot be opened or has no match counts as empty, so one unreadable sub-folder
    // does not end the walk.
    if (!find) return true;
    do {
      if (Aborted()) return false;
      Consider(data, folder, relative);
    } while (FindNextFileW(find.get(), &data));
    return true;
  }

  void Consider(const WIN32_FIND_DATAW& data, const std::wstring& folder, const std::wstring& relative) {
    const std::wstring_view name = data.cFileName;
    if (IsDots(name)) return;
    const bool is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_folder && (options_ & (kEnumIncludeFolders | kEnumOnlyFolders)) == 0) return;
    if (!is_folder && (options_ & kEnumOnlyFolders)) return;
    if (!is_folder && (options_ & kEnumSkipShellFiles) && IsShellFile(name)) return;
    out_.paths.push_back((options_ & kEnumRelativeNames) ? relative + std::wstring(name) : JoinPath(folder, name));
    // The size comes in two 32-bit halves: high 1 and low 0 make 4,294,967,296 bytes. Widening
    // before the shift keeps the high half.
    if (!is_folder) out_.total_bytes += (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    ++count_;
  }

  bool ListSubFolders(const std::wstring& folder, const std::wstring& mask, const std::wstring& relative) {
    WIN32_FIND_DATAW data;
    // A second search with its own mask is needed because one such as "*.txt" would hide the
    // sub-folders.
    UniqueFindHandle find(FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &data));
    if (!find) return true;
    do {
      if (Aborted()) return false;
      const std::wstring_view name = data.cFileName;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDots(name)) continue;
      // The relative prefix grows with each level, from "" to "a\" to "a\b\", and keeps its final
      // backslash so that a name can be appended directly.
      if (!Run(JoinPath(folder, name), mask, relative + std::wstring(name) + L"\\", true)) return false;
    } while (FindNextFileW(find.get(), &data));
    return true;
  }

  uint32_t options_;
  FileEnumeration& out_;
  const std::atomic<bool>* abort_;
  int count_ = 0;
};

}  // namespace

int EnumerateFiles(std::wstring_view pattern, uint32_t options, FileEnumeration& out,
                   const std::atomic<bool>* abort) {
  std::wstring path(pattern);
  // The comparison is exact: " /S" or a suffix followed by a blank stays part of the pattern.
  const bool recurse = path.ends_with(kSubFoldersSuffix);
  if (recurse) path.resize(path.size() - kSubFoldersSuffix.size());
  CanonicalPath(path);
  const size_t slash = path.rfind(L'\\');
  // "C:\data\*.txt" gives the folder "C:\data\" and the mask "*.txt". Without a backslash the
  // folder is empty and the whole text is the mask.
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const std::wstring mask = path.substr(slash == std::wstring::npos ? 0 : slash + 1);

  Enumerator enumerator(options, out, abort);
  if (!enumerator.Run(folder, mask, L"", recurse)) {
    SetLastError(ERROR_REQUEST_ABORTED);
    return kEnumerationAborted;
  }
  // Counts this call's matches alone, while `out` may also hold those of earlier calls.
  return enumerator.count();
}

}  // namespace qx
