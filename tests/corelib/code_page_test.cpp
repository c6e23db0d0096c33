/*
 * Covers the conversions between wide text and code pages, and the narrow path form built on them.
 * WideToCodePage and CodePageToWide report success as a bool and must empty the target on failure,
 * so many tests first put "old" into it. ToNarrowPath writes plain code page bytes when they
 * convert back exactly, and otherwise a | followed by UTF-8, which FromNarrowPath recognizes.
 */
#include "corelib/code_page.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using namespace std::string_literals;

TEST(CodePage, Utf16LittleEndianCopiesAndBigEndianSwaps) {
  std::string out;
  ASSERT_TRUE(WideToCodePage(L"A\u00e9\u4e2d", kCodePageUtf16, out));
  // The s suffix keeps the zero bytes inside the literal; a plain C string would end at the first
  // one.
  EXPECT_EQ(out, "A\0\xE9\0\x2D\x4E"s);
  // The target still holds the little-endian bytes, so this also shows that it is replaced and not
  // appended to.
  ASSERT_TRUE(WideToCodePage(L"A\u00e9\u4e2d", kCodePageUtf16BE, out));
  EXPECT_EQ(out, "\0A\0\xE9\x4E\x2D"s);
  std::wstring back;
  ASSERT_TRUE(CodePageToWide(out, kCodePageUtf16BE, back));
  EXPECT_EQ(back, L"A\u00e9\u4e2d");
  back = L"old";
  EXPECT_FALSE(CodePageToWide("abc", kCodePageUtf16, back));  // odd byte count
  EXPECT_TRUE(back.empty());
}

TEST(CodePage, InvalidUtf8FailsAndEmptiesTheTarget) {
  // A lead byte without its continuation, a byte UTF-8 never uses, an overlong form, a cut-off
  // sequence and an encoded surrogate.
  for (const char* bad : {"\xC3\x28", "\xFF", "\xC0\xAF", "ab\xE2\x82", "\xED\xA0\x80"}) {
    std::wstring out = L"old";
    EXPECT_FALSE(CodePageToWide(bad, kCodePageUtf8, out)) << bad;
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Utf8ToWide(bad).empty());
  }
}

TEST(CodePage, LoneSurrogateCannotBecomeUtf8) {
  std::string out = "old";
  EXPECT_FALSE(WideToCodePage(L"a\xD800z", kCodePageUtf8, out));
  EXPECT_TRUE(out.empty());
  // The UTF-8 form cannot hold the lone surrogate either, so the result is empty, without even a
  // |.
  EXPECT_TRUE(ToNarrowPath(L"\u00e9\xD800", kCodePageNone).empty());
}

TEST(CodePage, Utf8RoundTrip) {
  const std::wstring text = L"caf\u00e9 \u4e2d \U0001F600";
  EXPECT_EQ(WideToUtf8(text), "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
  EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(CodePage, UsAsciiIsTreatedAsWestern) {
  std::string out;
  ASSERT_TRUE(WideToCodePage(L"\u20ac\u00e9", kCodePageUsAscii, out));
  // The euro sign is 0x80 in code page 1252 and has no place in seven-bit ASCII.
  EXPECT_EQ(out, "\x80\xE9");
  std::wstring back;
  ASSERT_TRUE(CodePageToWide("\x80\xE9", kCodePageUsAscii, back));
  EXPECT_EQ(back, L"\u20ac\u00e9");
}

TEST(CodePage, DefaultCharacterOnlyWhenAllowed) {
  std::string out;
  ASSERT_TRUE(WideToCodePage(L"a\u4e2d", kCodePageWestern, out, true));
  EXPECT_EQ(out, "a?");
  out = "old";
  EXPECT_FALSE(WideToCodePage(L"a\u4e2d", kCodePageWestern, out, false));
  EXPECT_TRUE(out.empty());
}

TEST(CodePage, UnknownCodePageFails) {
  std::string out = "old";
  EXPECT_FALSE(WideToCodePage(L"abc", 12345, out));
  EXPECT_TRUE(out.empty());
  std::wstring wide = L"old";
  EXPECT_FALSE(CodePageToWide("abc", 12345, wide));
  EXPECT_TRUE(wide.empty());
}

TEST(NarrowPath, Forms) {
  struct Case {
    const wchar_t* text;
    int code_page;
    std::string narrow;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\App", kCodePageWestern, "C:\\Program Files\\App"},
      {L"C:\\Caf\u00e9", kCodePageWestern, "C:\\Caf\xE9"},
      {L"C:\\Caf\u00e9", kCodePageNone, "|C:\\Caf\xC3\xA9"},
      {L"C:\\\u4e2d\u6587", kCodePageWestern, "|C:\\\xE4\xB8\xAD\xE6\x96\x87"},
      {L"plain", kCodePageNone, "plain"},
      {L"", kCodePageWestern, ""},
  };
  // With kCodePageNone only ASCII stays unmarked, so é takes the | form there although 1252 stores
  // it as the single byte E9.
  for (const Case& c : cases) {
    EXPECT_EQ(ToNarrowPath(c.text, c.code_page), c.narrow) << c.code_page;
    EXPECT_EQ(FromNarrowPath(c.narrow, c.code_page), c.text);
  }
}

TEST(NarrowPath, BestFitMappingDoesNotCountAsRoundTrip) {
  // 1252 would map these to look-alike letters; the text must not change.
  EXPECT_EQ(ToNarrowPath(L"\u0100x", kCodePageWestern), "|\xC4\x80x");
}

TEST(NarrowPath, RoundTripsWithTheAnsiCodePage) {
  for (const wchar_t* text : {L"C:\\a", L"D:\\Caf\u00e9", L"E:\\\u4e2d\u6587", L"\u00c4\u0101\U0001F600"}) {
    // Only the round trip is compared, because the narrow bytes depend on the default code page.
    EXPECT_EQ(FromNarrowPath(ToNarrowPath(text)), text);
  }
}

TEST(NarrowPath, MalformedUtf8FormGivesEmptyText) {
  EXPECT_TRUE(FromNarrowPath("|\xFF\xFE", kCodePageWestern).empty());
  // A mark with nothing behind it is an empty path.
  EXPECT_TRUE(FromNarrowPath("|", kCodePageWestern).empty());
}

}  // namespace
}  // namespace qx
