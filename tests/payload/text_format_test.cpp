#include "payload/text_format.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(FormatProductText, FillsTheConversionsTheTextHasFromTheArgumentsGiven) {
  struct Case {
    const wchar_t* text;
    std::initializer_list<TextArgument> arguments;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Could not write %s.", {L"C:\\x"}, L"Could not write C:\\x."},
      {L"Drive %c: is not available.", {L'R'}, L"Drive R: is not available."},
      {L"Error code: %d", {55}, L"Error code: 55"},
      {L"needs %s, drive %c: has %s", {L"3 MB", L'D', L"1 MB"}, L"needs 3 MB, drive D: has 1 MB"},
      {L"100%% of %s", {L"it"}, L"100% of it"},
      {L"%ls and %hs", {L"a", L"b"}, L"a and b"},
      // A conversion without an argument stays as written: nothing is read.
      {L"%s %s %d", {L"one"}, L"one %s %d"},
      {L"%n%x%p%08d %", {}, L"%n%x%p%08d %"},
      {L"trailing %", {L"unused"}, L"trailing %"},
      {L"no conversions", {L"unused", 4}, L"no conversions"},
      // An argument's own percent signs are not read again.
      {L"%s then %s", {L"%s", L"b"}, L"%s then b"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProductText(c.text, c.arguments), c.expected) << c.text;
}

}  // namespace
}  // namespace tess
