// Path syntax of the class library: backslash-separated UTF-16 paths, their
// roots, and the transformations every installation step applies to them.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// After leading blanks: "\\" (network) or a letter, a colon and a backslash.
bool IsAbsolutePath(std::wstring_view path);

// Length of the root: 3 for "X:\", 2 for "X:" and for "\\" (network), 1 for
// "\", 0 for a relative path.
size_t PathRootLength(std::wstring_view path);

// Makes a relative path absolute against `base` (absolute or root-relative);
// true when `path` was changed.
bool ResolvePath(std::wstring& path, std::wstring_view base);

// a + "\" + b without doubling the backslash; an empty side yields the other.
std::wstring JoinPath(std::wstring_view a, std::wstring_view b);

// Removes the last component (a trailing backslash first), never the root;
// false when there was nothing to remove.
bool ParentFolder(std::wstring& path);

// Collapses "." and ".." components; true when the path was changed.
bool CanonicalPath(std::wstring& path);

// The system's long and 8.3 forms; the path as given when the system has none
// (for example because it does not exist).
std::wstring LongPath(std::wstring_view path);
std::wstring ShortPath(std::wstring_view path);

// Long form, canonical, no trailing backslash, letter case ignored.
bool SamePath(std::wstring_view a, std::wstring_view b);

// Every mode forbids / " < > | ;. Mode bit 0 allows "*", bit 1 allows "?",
// and any non-zero mode forbids the colon (mode 0 is for full paths).
enum PathCheckMode : int {
  kFullPath = 0,
  kNameWithStar = 1,
  kNameWithQuestionMark = 2,
  kNameWithWildcards = 3,
};
bool HasIllegalPathCharacters(std::wstring_view path, int mode);

// The length of the longest component of `path` (between backslashes).
size_t LongestNameUnits(std::wstring_view path);

// Blank trimming used for path texts: space, CR, LF and TAB.
std::wstring_view TrimBlanks(std::wstring_view text);

// Paths compare without regard to case the way the file system does:
// ordinal, with the system's invariant upper case, whatever the user's locale.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);
// The folded form of a path for keys of maps and sets, in the system's
// invariant lower case: two paths have the same key exactly when
// EqualsIgnoringCase finds them equal.
std::wstring FoldPathCase(std::wstring_view path);

}  // namespace qx
