/*
 * Pins the conversions between UTF-8, code page 1252, UTF-16 and the narrow path form with
 * byte-exact examples. Text that is malformed or does not fit the target must give no result
 * rather than a damaged one.
 */
#include "builder/text_encoding.h"

#include <gtest/gtest.h>

namespace tbuild {
namespace {

TEST(TextEncoding, Cp1252StoresLatinAndTheWindowsPunctuation) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xE9"},          // é
      {"\xE2\x82\xAC" "5", "\x80" "5"},    // euro sign
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
      {"\xC5\xB8", "\x9F"},                // Ÿ
      {"\xC3\xBF", "\xFF"},
  };
  for (const auto& c : cases) {
    auto out = Utf8ToCp1252(c.utf8);
    ASSERT_TRUE(out) << c.utf8;
    EXPECT_EQ(*out, c.cp1252) << c.utf8;
    EXPECT_EQ(Cp1252ToUtf8(*out), c.utf8);
  }
}

TEST(TextEncoding, Cp1252RefusesWhatItCannotStore) {
  for (const char* text : {"\xE2\x86\x92", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "\xC3"}) {
    EXPECT_FALSE(Utf8ToCp1252(text)) << text;
  }
}

TEST(TextEncoding, NarrowPathKeepsAsciiAndMarksEverythingElse) {
  EXPECT_EQ(Utf8ToNarrowPath("C:\\Program Files\\x.exe"), "C:\\Program Files\\x.exe");
  // One character outside ASCII marks the whole path: a leading | and then the UTF-8 bytes
  // unchanged.
  EXPECT_EQ(Utf8ToNarrowPath("%InstallDir%\\caf\xC3\xA9.txt"), "|%InstallDir%\\caf\xC3\xA9.txt");
  EXPECT_EQ(NarrowPathToUtf8("|\xE6\x97\xA5"), "\xE6\x97\xA5");
}

TEST(TextEncoding, Utf16RoundTripIncludingSurrogatePairs) {
  std::string text = "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
  auto wide = Utf8ToUtf16(text);
  ASSERT_TRUE(wide);
  // U+1F600 minus 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
  EXPECT_EQ(*wide, (std::u16string{u'A', 0xE9, 0x65E5, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(*wide), text);
  EXPECT_EQ(Utf16Bytes(u"A\x4100"), std::string("A\0\0\x41", 4));
}

TEST(TextEncoding, MalformedUtf8IsRefused) {
  // In order: a stray continuation byte, an overlong slash, an encoded surrogate, a value above
  // U+10FFFF and a sequence cut short.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE2\x82"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
  }
}

}  // namespace
}  // namespace tbuild
