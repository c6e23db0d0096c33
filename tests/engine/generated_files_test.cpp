/*
 * Tests three helpers: naming generated text files, tidying version text, and reading the version
 * resource of a program file. Problems show as empty results, not as errors.
 */
#include "engine/generated_files.h"

#include <gtest/gtest.h>

#include "corelib/win.h"
#include "engine/file_version.h"

namespace tess {
namespace {

TEST(GeneratedTextNames, OneTextIsUnnumberedAndEmptyTextsTakeNoNumber) {
  EXPECT_EQ(GeneratedTextNames({"a"}, L"readme"), (std::vector<std::wstring>{L"readme.txt"}));
  EXPECT_EQ(GeneratedTextNames({"", "a", ""}, L"eula"), (std::vector<std::wstring>{L"", L"eula.txt", L""}));
  // The number counts non-empty texts, not positions: b is third in the list but gets 2. The empty
  // text keeps its slot, so names and texts still match by index.
  EXPECT_EQ(GeneratedTextNames({"a", "", "b", "c"}, L"readme"),
            (std::vector<std::wstring>{L"readme1.txt", L"", L"readme2.txt", L"readme3.txt"}));
  EXPECT_TRUE(GeneratedTextNames({}, L"readme").empty());
}

TEST(NormalizeVersionText, CommasBecomePointsAndBlanksGo) {
  // Only blanks at the ends are removed; those after the commas stay, giving "1. 2. 3. 4".
  EXPECT_EQ(NormalizeVersionText(" 1, 2, 3, 4 \r\n"), "1. 2. 3. 4");
  EXPECT_EQ(NormalizeVersionText("37.0.5"), "37.0.5");
  EXPECT_EQ(NormalizeVersionText("   "), "");
}

TEST(ReadFileVersionText, ReadsTheRunningProgramsResourceOrNothing) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The test program has no version resource; the system's kernel has one.
  EXPECT_EQ(ReadFileVersionText(self), "");
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_FALSE(ReadFileVersionText(std::wstring(system) + L"\\kernel32.dll").empty());
  EXPECT_EQ(ReadFileVersionText(L"C:\\no\\such\\file.dll"), "");
}

}  // namespace
}  // namespace tess
