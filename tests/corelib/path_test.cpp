/*
 * Covers path handling as text: telling absolute from relative, resolving, joining, cutting to the
 * parent, cleaning up dots, comparing and checking characters. ResolvePath, ParentFolder and
 * CanonicalPath edit the string they are given and return whether it changed, so their tests check
 * both the result and the text. The last test ties the folded key of a path to the case-blind
 * comparison.
 */
#include "corelib/path.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

// A drive letter needs both the colon and a backslash: C:x depends on the current folder of that
// drive. Leading spaces are ignored, and a digit is no drive letter.
TEST(IsAbsolutePath, DrivePathsAndNetworkPathsOnly) {
  const struct {
    const wchar_t* path;
    bool absolute;
  } cases[] = {
      {L"C:\\x", true},   {L"  c:\\", true}, {L"\\\\server\\share", true}, {L"C:x", false},
      {L"\\x", false},    {L"x\\y", false},  {L"", false},                {L"1:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

// A path takes from the base only what it lacks. D:b keeps its own drive but gets the base's
// folder, giving D:\x\b, while \b takes just the drive. Surrounding spaces are dropped.
TEST(ResolvePath, MakesRelativePathsAbsoluteAgainstTheBase) {
  const struct {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* result;
    bool changed;
  } cases[] = {
      {L"..\\b", L"C:\\x\\y", L"C:\\x\\b", true},
      {L"\\b", L"C:\\x", L"C:\\b", true},
      {L"D:b", L"C:\\x", L"D:\\x\\b", true},
      {L"b", L"C:\\x\\", L"C:\\x\\b", true},
      {L"  b\\c ", L"C:\\x", L"C:\\x\\b\\c", true},
      {L"..\\..\\b", L"C:\\x\\y\\z", L"C:\\x\\b", true},
      {L"b", L"\\x", L"\\x\\b", true},
      {L"\\\\server\\b", L"C:\\x", L"\\\\server\\b", false},
      {L"D:\\b", L"C:\\x", L"D:\\b", false},
      {L"b", L"x", L"b", false},  // a relative base gives nothing to resolve against
      {L"", L"C:\\x", L"", false},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(ResolvePath(path, c.base), c.changed) << c.path << L" against " << c.base;
    // When nothing was resolved, the text must be exactly as it was passed in.
    EXPECT_EQ(path, c.result) << c.path << L" against " << c.base;
  }
}

TEST(JoinPath, PutsOneBackslashBetween) {
  EXPECT_EQ(JoinPath(L"C:\\x", L"y"), L"C:\\x\\y");
  EXPECT_EQ(JoinPath(L"C:\\x\\", L"y"), L"C:\\x\\y");
  EXPECT_EQ(JoinPath(L"C:\\x\\", L"\\y"), L"C:\\x\\y");
  EXPECT_EQ(JoinPath(L"C:\\x", L"\\y"), L"C:\\x\\y");
  // An empty side adds no backslash, so joining onto nothing doesn't turn a relative path into a
  // rooted one.
  EXPECT_EQ(JoinPath(L"", L"y"), L"y");
  EXPECT_EQ(JoinPath(L"C:\\x", L""), L"C:\\x");
}

TEST(ParentFolder, RemovesTheLastComponentButNeverTheRoot) {
  const struct {
    const wchar_t* path;
    const wchar_t* parent;  // null: nothing to remove
  } cases[] = {
      {L"C:\\x\\y", L"C:\\x"}, {L"C:\\x\\y\\", L"C:\\x"}, {L"C:\\x", L"C:\\"}, {L"C:\\x\\", L"C:\\"},
      {L"C:\\", nullptr},       {L"C:", nullptr},          {L"\\x", L"\\"},    {L"\\\\srv\\share", L"\\\\srv"},
      {L"a\\b", L"a"},          {L"a", nullptr},           {L"", nullptr},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(ParentFolder(path), c.parent != nullptr) << c.path;
    EXPECT_EQ(path, c.parent ? c.parent : c.path) << c.path;
  }
}

TEST(CanonicalPath, CollapsesDotComponentsAndReportsAChange) {
  std::wstring path = L"C:\\x\\.\\y\\..\\z";
  EXPECT_TRUE(CanonicalPath(path));
  EXPECT_EQ(path, L"C:\\x\\z");
  // The second call finds nothing left to collapse, so it reports no change.
  EXPECT_FALSE(CanonicalPath(path));
  EXPECT_EQ(path, L"C:\\x\\z");
}

TEST(SamePath, IgnoresCaseTrailingBackslashAndDotComponents) {
  EXPECT_TRUE(SamePath(L"C:\\Windows\\", L"c:\\WINDOWS"));
  EXPECT_TRUE(SamePath(L"C:\\x\\..\\Data", L"c:\\data\\"));
  EXPECT_FALSE(SamePath(L"C:\\x", L"C:\\y"));
  EXPECT_FALSE(SamePath(L"C:\\x", L"C:\\x\\y"));
}

// The mode lifts the ban on the star, the question mark or both. A colon passes in a full path but
// not in a name, so C:a fails even with both wildcards allowed.
TEST(HasIllegalPathCharacters, ModeBitsAllowWildcardsAndNonZeroModesForbidTheColon) {
  const struct {
    const wchar_t* path;
    int mode;
    bool illegal;
  } cases[] = {
      {L"C:\\dir\\file.txt", kFullPath, false}, {L"C:\\a*.txt", kFullPath, true},
      {L"C:\\a?.txt", kFullPath, true},         {L"a*.txt", kNameWithStar, false},
      {L"a?.txt", kNameWithStar, true},         {L"a?.txt", kNameWithQuestionMark, false},
      {L"a*.txt", kNameWithQuestionMark, true}, {L"a*?.txt", kNameWithWildcards, false},
      {L"C:a", kNameWithWildcards, true},       {L"a/b", kNameWithWildcards, true},
      {L"a\"b", kFullPath, true},               {L"a<b", kFullPath, true},
      {L"a>b", kFullPath, true},                {L"a|b", kFullPath, true},
      {L"a;b", kFullPath, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasIllegalPathCharacters(c.path, c.mode), c.illegal) << c.path << c.mode;
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

// Every step that compares paths, or keeps them in a set, must agree on which
// two are the same, whatever the letters.
TEST(FoldPathCase, GivesTheSameKeyExactlyWhenThePathsCompareEqual) {
  const std::pair<std::wstring, std::wstring> pairs[] = {
      {L"C:\\Program Files\\Demo", L"c:\\PROGRAM FILES\\demo"},
      {L"C:\\Caf\u00e9\\\u00c9t\u00e9.txt", L"c:\\CAF\u00c9\\\u00e9T\u00c9.TXT"},
      {L"C:\\\u0394\u03b9\u03ac", L"C:\\\u03b4\u0399\u0386"},
      {L"C:\\stra\u00dfe", L"C:\\STRASSE"},     // not the same file name
      {L"C:\\i", L"C:\\\u0130"},                // dotted capital I is another letter
      {L"C:\\a", L"C:\\a\\"},
  };
  // Asks only that the key and the comparison agree, not which answer is right. The text is
  // narrowed just for the failure message, where letters beyond one byte come out wrong.
  for (const auto& [a, b] : pairs)
    EXPECT_EQ(FoldPathCase(a) == FoldPathCase(b), EqualsIgnoringCase(a, b)) << std::string(a.begin(), a.end());
  // Without these two fixed answers, the loop would also pass if both functions were wrong in the
  // same way. The sharp s must not expand to SS, because the file system treats those as two
  // names.
  EXPECT_TRUE(EqualsIgnoringCase(pairs[1].first, pairs[1].second));
  EXPECT_FALSE(EqualsIgnoringCase(pairs[3].first, pairs[3].second));
}

}  // namespace
}  // namespace qx
