/*
 * Checks the builder's file patterns in two steps: GlobMatches compares a pattern with a path as
 * plain text, and ExpandGlob applies a pattern to real files in a temporary folder and returns
 * their relative paths.
 */
#include "builder/file_glob.h"

#include <gtest/gtest.h>

#include "builder_fixture.h"

namespace tbuild {
namespace {

TEST(GlobMatches, PatternTable) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"*.exe", "hello.exe", true},
      {"*.exe", "bin/hello.exe", false},
      {"**/*.exe", "hello.exe", true},
      {"**/*.exe", "a/b/c/hello.exe", true},
      {"bin/**", "bin/a/b.txt", true},
      {"bin/**", "lib/a.txt", false},
      {"a/**/z.txt", "a/z.txt", true},
      {"a/**/z.txt", "a/b/c/z.txt", true},
      {"h?llo.*", "hello.c", true},
      {"h?llo.*", "hllo.c", false},
      {"[ab]*.dll", "a1.dll", true},
      {"[!ab]*.dll", "a1.dll", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"readme.txt", "readme.txt", true},
      {"readme.txt", "README.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlobMatches(c.pattern, c.path), c.match) << c.pattern << " vs " << c.path;
  }
}

TEST(ExpandGlob, FindsFilesRecursivelySortedByPath) {
  testing::TempDir dir;
  for (const char* f : {"z.txt", "b/y.txt", "a/x.txt", "a/deep/w.txt", "a/skip.bin"}) dir.Write(f, f);
  auto found = ExpandGlob(dir.path(), "**/*.txt");
  ASSERT_TRUE(found);
  std::vector<std::string> names;
  for (const auto& m : *found) names.push_back(m.relative);
  // The order is that of the whole path, not folder by folder: "a/deep/w.txt" precedes "a/x.txt"
  // because "d" sorts before "x".
  EXPECT_EQ(names, (std::vector<std::string>{"a/deep/w.txt", "a/x.txt", "b/y.txt", "z.txt"}));
}

TEST(ExpandGlob, LiteralPathsAndMissingFolders) {
  testing::TempDir dir;
  dir.Write("sub/one.txt", "1");
  auto one = ExpandGlob(dir.path(), "sub/one.txt");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].relative, "sub/one.txt");
  auto none = ExpandGlob(dir.path(), "sub/two.txt");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A pattern without a match gives an empty list, but a missing root folder is an error.
  EXPECT_FALSE(ExpandGlob(dir.path() / "absent", "*"));
}

}  // namespace
}  // namespace tbuild
