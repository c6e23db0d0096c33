/*
 * Pins down the String class, one buffer of bytes that serves both 8-bit text and UTF-16. Methods
 * with a W suffix count 16-bit units, the others bytes, and the same object may be used either
 * way. The storage tests fix exact capacities, so a change to the growth rule shows up here at
 * once. Most later tests are tables whose rows give input, options and expected result. Array
 * comes in through Split, which returns the tokens as String objects.
 */
#include "corelib/array.h"
#include "corelib/string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// Brackets make empty tokens visible: "a" and "" give "[a][]", while no tokens at all give an
// empty text.
std::string Joined(const Array<String>& tokens) {
  std::string out;
  for (const String& t : tokens) out += "[" + std::string(t.View()) + "]";
  return out;
}

// Two zero bytes must follow the text, because a wide reader needs a whole 16-bit terminator. The
// string must own a buffer; an empty one without storage fails the first check.
void ExpectTerminated(const String& s) {
  ASSERT_NE(s.Data(), nullptr);
  EXPECT_EQ(s.Data()[s.Length()], 0);
  EXPECT_EQ(s.Data()[s.Length() + 1], 0);
}

TEST(StringStorage, GrowsByDoublingPlusSlackWhenAppendingByteByByte) {
  String s;
  std::vector<std::pair<int32_t, int32_t>> reallocations;  // length, new capacity
  for (int i = 0; i < 300; ++i) {
    const int32_t before = s.Capacity();
    s.Append('x');
    if (s.Capacity() != before) reallocations.emplace_back(s.Length(), s.Capacity());
    ExpectTerminated(s);
  }
  // A new buffer is due once the length plus two terminator bytes no longer fits: 14 + 2 fills the
  // first 16 bytes exactly, 15 + 2 does not. In the same way 43 outgrows 44, 99 outgrows 100 and
  // 211 outgrows 212.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 16}, {15, 44}, {43, 100}, {99, 212}, {211, 470}};
  EXPECT_EQ(reallocations, expected);
}

TEST(StringStorage, GrowthNeverShrinks) {
  String s(std::string(5000, 'a'));
  const int32_t capacity = s.Capacity();
  s.Erase(0, 4990);
  // Editing keeps the memory even when 10 of 5,000 bytes remain; giving memory back is left to
  // SetLength.
  EXPECT_EQ(s.Capacity(), capacity);
  EXPECT_EQ(s.View(), std::string(10, 'a'));
  ExpectTerminated(s);
}

TEST(StringStorage, SetLengthKeepsOrReallocatesByItsOwnRule) {
  struct Case {
    int32_t first, second, capacity_after;
  };
  // The first length sets the starting capacity: 100 gives 140, 20 gives 22, 20000 gives 21024.
  // How much shorter the text became is measured from that capacity: 19000 lies 2,024 below 21024
  // and is reallocated, while 2100 lies 940 below 3040 and stays.
  const Case cases[] = {
      {100, 120, 140},      // within capacity - 2: length only
      {100, 139, 179},      // above capacity - 2: n + 40
      {10, 20, 22},         // below 64: n + 2
      {20, 70, 110},        // below 16,384: n + 40
      {20000, 20500, 21024},  // within reach
      {20000, 19000, 20024},  // more than 1 KiB shorter: memory is given back
      {3000, 2100, 3040},     // less than 1 KiB shorter: kept
      {60, 63, 65},           // 63 > 62: reallocated to n + 2
  };
  for (const Case& c : cases) {
    String s;
    s.SetLength(c.first);
    s.SetLength(c.second);
    EXPECT_EQ(s.Capacity(), c.capacity_after) << c.first << " -> " << c.second;
    EXPECT_EQ(s.Length(), c.second);
    ExpectTerminated(s);
  }
}

TEST(StringStorage, SetLengthBelowOneFreesTheBuffer) {
  // Zero and negative lengths both drop the storage. Data is then null, but CStr and WStr still
  // return an empty text, so callers may pass them on without a check.
  for (int32_t n : {0, -5}) {
    String s("abc");
    s.SetLength(n);
    EXPECT_EQ(s.Data(), nullptr);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_STREQ(s.WStr(), L"");
  }
}

TEST(StringStorage, SmallSetLengthUsesTwoBytesOfSlack) {
  String s;
  s.SetLength(10);
  EXPECT_EQ(s.Capacity(), 12);
}

TEST(StringEdit, InsertEraseReplaceClampPositions) {
  String s("hello");
  // Step by step: ">hello", then ">hello<" as position 100 is cut back to the end, then ">HI<",
  // and finally "HI<" as -3 is raised to 0.
  s.Insert(0, ">").Insert(100, "<").Replace(1, 5, "HI", 2).Erase(-3, 1);
  EXPECT_EQ(s.View(), "HI<");
  s.Erase(1, 100);
  EXPECT_EQ(s.View(), "H");
}

TEST(StringEdit, AppendingItselfIsSafe) {
  String s(std::string(40, 'q'));
  // The source lies in the very buffer that may be reallocated while growing, both as a whole
  // string and as a pointer into its middle. The lengths add up to 40 + 40 + 3 = 83.
  s.Append(s);
  s.Append(s.Data() + 1, 3);
  EXPECT_EQ(s.View(), std::string(83, 'q'));
}

TEST(StringEdit, WideTextUsesTwoBytesPerUnit) {
  String s = String::FromWide(L"ab\u00e9");
  EXPECT_EQ(s.Length(), 6);
  EXPECT_EQ(s.WideLength(), 3);
  s.InsertW(1, L"X").EraseW(0, 1).AppendW(L'!');
  EXPECT_EQ(s.WView(), L"Xb\u00e9!");
  EXPECT_EQ(s.MidW(1, 2).WView(), L"b\u00e9");
  ExpectTerminated(s);
}

TEST(StringCompare, ExactAndCaseInsensitiveForms) {
  struct Case {
    const char* a;
    const char* b;
    int exact, no_case;
  };
  // Results are exactly -1, 0 or 1, not just a sign. Lower case ranks above upper case by byte
  // value, and a text that is the beginning of another ranks below it.
  const Case cases[] = {
      {"abc", "abc", 0, 0},   {"abc", "ABC", 1, 0},  {"ab", "abc", -1, -1},
      {"abd", "ABC", 1, 1},   {"", "", 0, 0},        {"\xC4", "\xE4", -1, -1},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.a).Compare(String(c.b)), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(String(c.a).CompareNoCase(String(c.b)), c.no_case) << c.a << " " << c.b;
  }
}

TEST(StringCompare, WideCaseInsensitiveFoldsBeyondAscii) {
  EXPECT_EQ(String::FromWide(L"\u00c4bc").CompareNoCaseW(String::FromWide(L"\u00e4BC")), 0);
  EXPECT_LT(String::FromWide(L"abc").CompareNoCaseW(String::FromWide(L"ABD")), 0);
}

TEST(StringCompare, EqualityWithTexts) {
  const String s("abc");
  EXPECT_TRUE(s == "abc");
  EXPECT_FALSE(s == "ab");
  // A string that never had a buffer still equals the empty text.
  EXPECT_TRUE(String() == "");
  EXPECT_TRUE(s == String("abc"));
}

TEST(StringCase, AsciiAndWide) {
  String a("MiXeD \xC4");
  a.ToLowerAscii();
  EXPECT_EQ(a.View(), "mixed \xC4");
  String w = String::FromWide(L"stra\u00dfe \u00e9");
  w.ToUpperW();
  // Only the first four letters and the last one are checked, so the test does not depend on what
  // becomes of the sharp s.
  EXPECT_EQ(w.WView().substr(0, 4), L"STRA");
  EXPECT_EQ(w.WView().back(), L'\u00c9');
}

TEST(StringSearch, OptionsOfFind) {
  struct Case {
    const char* text;
    const char* needle;
    int32_t start;
    FindOptions options;
    int32_t expected;
  };
  using F = FindOptions;
  // Backward, start is the last position where a match may begin, and -1 means the end: from 3 the
  // hit is at 1, from 0 there is none. With kSkipQuoted the comma inside the quotes at 2 is passed
  // over and the one at 5 is found. An empty needle or a start past the end finds nothing.
  const Case cases[] = {
      {"abcabc", "bc", 0, F::kNone, 1},
      {"abcabc", "bc", 2, F::kNone, 4},
      {"abcabc", "BC", 0, F::kNone, -1},
      {"abcabc", "BC", 0, F::kIgnoreCase, 1},
      {"abcabc", "bc", -1, F::kBackward, 4},
      {"abcabc", "bc", 3, F::kBackward, 1},
      {"abcabc", "bc", 0, F::kBackward, -1},
      {"\"a,b\",c", ",", 0, F::kSkipQuoted, 5},
      {"\"a,b\",c,d", ",", -1, F::kSkipQuoted | F::kBackward, 7},
      {"x \"x\" x", "x", 1, F::kSkipQuoted, 6},
      {"abc", "", 0, F::kNone, -1},
      {"abc", "abcd", 0, F::kNone, -1},
      {"abc", "c", 10, F::kNone, -1},
      {"", "a", 0, F::kNone, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(String(c.text).Find(c.needle, c.start, c.options), c.expected) << c.text << " / " << c.needle;
}

TEST(StringSearch, AnyOfASet) {
  String s("path/to\\file.txt");
  EXPECT_EQ(s.FindAnyOf("\\/"), 4);
  EXPECT_EQ(s.FindAnyOf("\\/", -1, FindOptions::kBackward), 7);
  // The search starts at 3, so the t at 2 is missed and the one at 5 is found.
  EXPECT_EQ(s.FindAnyOf("T", 3, FindOptions::kIgnoreCase), 5);
  EXPECT_EQ(s.FindAnyOf(""), -1);
}

TEST(StringSearch, WideFormsCountUnits) {
  String s = String::FromWide(L"C:\\Programme\\\u00c4RGER\\x");
  // The folder name begins at unit 13; in bytes it would be 26.
  EXPECT_EQ(s.FindW(L"\u00e4rger", 0, FindOptions::kIgnoreCase), 13);
  EXPECT_EQ(s.FindAnyOfW(L"\\", -1, FindOptions::kBackward), 18);
  EXPECT_EQ(s.FindW(L"zz"), -1);
}

TEST(StringSplit, Options) {
  struct Case {
    const char* text;
    const char* separators;
    SplitOptions options;
    const char* expected;
  };
  using S = SplitOptions;
  // Empty text gives no token, but a separator at the end gives an empty last one. kQuotes leaves
  // the quotes in the token, and an unclosed quote takes in the rest. A doubled or escaped
  // separator becomes one literal character, a final backslash stays as it is, and CR LF counts as
  // one break.
  const Case cases[] = {
      {"a,b,,c", ",", S::kNone, "[a][b][][c]"},
      {"", ",", S::kNone, ""},
      {"a,", ",", S::kNone, "[a][]"},
      {"a;b,c", ",;", S::kNone, "[a][b][c]"},
      {"\"a,b\",c", ",", S::kQuotes, "[\"a,b\"][c]"},
      {"\"a,b\",c", ",", S::kNone, "[\"a][b\"][c]"},
      {" a , b ", ",", S::kTrim, "[a][b]"},
      {"a,b", ",", S::kKeepSeparator, "[a,][b]"},
      {"a,,b,c", ",", S::kDoubledIsLiteral, "[a,b][c]"},
      {"a\\,b,c", ",", S::kBackslashEscapes, "[a,b][c]"},
      {"a\r\nb\nc,d", ",", S::kLineBreaks, "[a][b][c][d]"},
      {"a\r\nb", ",", S::kNone, "[a\r\nb]"},
      {"a,b\0c,d", ",", S::kStopAtNul, "[a][b]"},
      {"a\\", ",", S::kBackslashEscapes, "[a\\]"},
      {"\"open,x", ",", S::kQuotes, "[\"open,x]"},
  };
  for (const Case& c : cases) {
    // Texts with an embedded NUL: measure up to the end of the literal.
    const size_t length = c.options == S::kStopAtNul ? 7 : std::char_traits<char>::length(c.text);
    EXPECT_EQ(Joined(String(std::string_view(c.text, length)).Split(c.separators, c.options)), c.expected)
        << c.text;
  }
}

TEST(StringSplit, WideTokensAreUtf16) {
  Array<String> tokens = String::FromWide(L"\u00e9;x").SplitW(L";");
  ASSERT_EQ(tokens.Count(), 2);
  EXPECT_EQ(tokens[0].WView(), L"\u00e9");
  EXPECT_EQ(tokens[1].WView(), L"x");
}

TEST(StringTrim, SidesAndSets) {
  struct Case {
    const char* text;
    TrimSide side;
    const char* set;
    const char* expected;
  };
  // Text made up solely of characters from the set shrinks to nothing, and characters inside the
  // text stay.
  const Case cases[] = {
      {" \t a b \r\n", TrimSide::kBoth, " \r\n\t", "a b"},
      {"  a  ", TrimSide::kLeft, " \r\n\t", "a  "},
      {"  a  ", TrimSide::kRight, " \r\n\t", "  a"},
      {"xxaxx", TrimSide::kBoth, "x", "a"},
      {"   ", TrimSide::kBoth, " \r\n\t", ""},
      {"", TrimSide::kBoth, " \r\n\t", ""},
  };
  for (const Case& c : cases) {
    String s(c.text);
    s.Trim(c.side, c.set);
    EXPECT_EQ(s.View(), c.expected) << c.text;
  }
  String w = String::FromWide(L"  \u00e9 ");
  w.TrimW();
  EXPECT_EQ(w.WView(), L"\u00e9");
}

TEST(StringToken, QuotedTokenIsTakenOut) {
  struct Case {
    const char* text;
    int32_t pos;
    bool ok;
    const char* inner;
    const char* rest;
  };
  // The token leaves the text together with its quotes, and a doubled quote inside stands for one.
  // In the second row the blanks on both sides remain, hence two in a row. No quote at the
  // position, no closing quote, or a position past the end leaves the text untouched.
  const Case cases[] = {
      {"\"C:\\a b\" /s", 0, true, "C:\\a b", " /s"},
      {"x \"say \"\"hi\"\"\" y", 2, true, "say \"hi\"", "x  y"},
      {"\"\"", 0, true, "", ""},
      {"\"unterminated", 0, false, "", "\"unterminated"},
      {"plain", 0, false, "", "plain"},
      {"\"a\"", 5, false, "", "\"a\""},
  };
  for (const Case& c : cases) {
    String s(c.text), inner;
    EXPECT_EQ(s.TakeQuotedToken(c.pos, '"', inner), c.ok) << c.text;
    EXPECT_EQ(inner.View(), c.inner) << c.text;
    EXPECT_EQ(s.View(), c.rest) << c.text;
  }
  String w = String::FromWide(L"'\u00e9''x' z"), inner;
  EXPECT_TRUE(w.TakeQuotedTokenW(0, L'\'', inner));
  EXPECT_EQ(inner.WView(), L"\u00e9'x");
  EXPECT_EQ(w.WView(), L" z");
}

TEST(StringToken, FirstAndLastCharacterTests) {
  String s("*name\\");
  EXPECT_TRUE(s.TakeFirstChar('*'));
  // The star is already gone, so the first character is now n and nothing is removed.
  EXPECT_FALSE(s.TakeFirstChar('*'));
  EXPECT_TRUE(s.TakeLastChar('\\'));
  EXPECT_EQ(s.View(), "name");
  String empty;
  EXPECT_FALSE(empty.TakeFirstChar('x'));
  EXPECT_FALSE(empty.TakeLastCharW(L'x'));
  String w = String::FromWide(L"!\u00e9?");
  EXPECT_TRUE(w.TakeFirstCharW(L'!'));
  EXPECT_TRUE(w.TakeLastCharW(L'?'));
  EXPECT_EQ(w.WView(), L"\u00e9");
}

TEST(StringFormat, ShortTextsBothWidths) {
  String s("n=");
  s.AppendFormat("%d/%s", 42, "x");
  EXPECT_EQ(s.View(), "n=42/x");
  s.Format("%05.2f", 2.5);
  EXPECT_EQ(s.View(), "02.50");
  String w = String::FromWide(L"w:");
  w.AppendFormatW(L"%ls-%d", L"\u00e9", 7);
  EXPECT_EQ(w.WView(), L"w:\u00e9-7");
  // In a wide format %s still takes 8-bit text and %ls takes wide text, so the argument type must
  // follow the specifier and not the width of the format.
  w.FormatW(L"%s", "narrow");
  EXPECT_EQ(w.WView(), L"narrow");
}

TEST(StringFormat, LongResultKeepsEarlierText) {
  const std::string long_text(20000, 'z');
  String s("head:");
  // The result is far longer than a small work buffer would hold, and the text already there must
  // survive the growth.
  s.AppendFormat("%s|%d", long_text.c_str(), 9);
  EXPECT_EQ(s.View(), "head:" + long_text + "|9");
  ExpectTerminated(s);

  const std::wstring long_wide(17000, L'\u00e9');
  String w = String::FromWide(L"head:");
  w.AppendFormatW(L"%ls!", long_wide.c_str());
  EXPECT_EQ(w.WView(), L"head:" + long_wide + L"!");
  ExpectTerminated(w);
}

TEST(StringFormat, ArgumentsMayPointIntoTheString) {
  String s(std::string(17000, 'a'));
  // The argument is the string's own buffer, so it has to stay readable until formatting is done,
  // even if the buffer must grow from 17,000 to 34,000 bytes.
  s.AppendFormat("%s", s.CStr());
  EXPECT_EQ(s.View(), std::string(34000, 'a'));
  s.Format("<%s>", s.CStr());
  EXPECT_EQ(s.Length(), 34002);
  EXPECT_EQ(s.View().front(), '<');

  // Room enough already: the terminator of the argument must survive.
  String roomy(std::string(40000, 'b'));
  roomy.Erase(17000, 23000);  // erasing never shrinks
  // Makes sure the append needs no new buffer. Writing straight behind the text would then
  // overwrite the terminator at 17,000 that ends the %s argument, and the copy would run on into
  // its own output.
  ASSERT_GE(roomy.Capacity(), 34100);
  roomy.AppendFormat("%s|%d", roomy.CStr(), 5);
  EXPECT_EQ(roomy.View(), std::string(34000, 'b') + "|5");
}

TEST(StringConvert, MembersReportFailureAndEmptyTheTarget) {
  String out("old");
  // In UTF-8 the byte C3 must be followed by a continuation byte, which 28 is not, so the
  // conversion fails and the old content of out is dropped.
  EXPECT_FALSE(String("\xC3\x28").CodePageToWide(65001, out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(String("caf\xC3\xA9").CodePageToWide(65001, out));
  EXPECT_EQ(out.WView(), L"caf\u00e9");
  String narrow;
  EXPECT_TRUE(out.WideToCodePage(1252, narrow));
  EXPECT_EQ(narrow.View(), "caf\xE9");
  // Code page 1252 has no such character, so the path is written as a bar followed by its UTF-8
  // bytes. Windows allows no bar in file names, which lets FromNarrowPath recognise the form and
  // reverse it.
  EXPECT_EQ(String::FromWide(L"\u4e2d").ToNarrowPath(1252).View(), "|\xE4\xB8\xAD");
  EXPECT_EQ(String("|\xE4\xB8\xAD").FromNarrowPath(1252).WView(), L"\u4e2d");
}

}  // namespace
}  // namespace qx
