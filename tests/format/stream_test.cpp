/*
 * Checks the byte forms that StreamWriter produces and StreamReader takes back: length-prefixed
 * and zero-terminated strings, integers and doubles. Writers append to a caller's vector, and
 * readers move a cursor over such bytes, so values must be read in the order they were written.
 * The failure tests fix what is left behind: a forbidden length keeps the old value, whereas input
 * that ends early delivers what was there and marks the reader as failed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/stream_reader.h"
#include "format/stream_writer.h"

namespace tformat {
namespace {

// Writes only the length, without any text, so that large lengths can be tried cheaply.
std::vector<uint8_t> CsPrefix(size_t length) {
  std::vector<uint8_t> bytes;
  StreamWriter w(bytes);
  EXPECT_TRUE(w.LengthCS(length));
  return bytes;
}

TEST(CompactString, LengthFormsFollowTheWriterRule) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  };
  // Below 255 the length is one byte. Otherwise 255 is followed by two bytes, low first: 300 is
  // 0x012C, hence 44, 1. A second 255 announces four bytes, so a length whose low byte is 255,
  // such as 511, must take that form even though it fits in two.
  const Case cases[] = {
      {0, {0}},
      {254, {254}},
      {255, {255, 255, 255, 0, 0, 0}},
      {256, {255, 0, 1}},
      {300, {255, 44, 1}},
      {511, {255, 255, 0xFF, 0x01, 0, 0}},
      {65279, {255, 255, 0xFF, 0xFE, 0, 0}},  // low byte 255: four-byte form
      {65534, {255, 0xFE, 0xFF}},
      {65535, {255, 255, 0xFF, 0xFF, 0, 0}},
      {65536, {255, 255, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    const auto prefix = CsPrefix(c.length);
    EXPECT_EQ(prefix, c.prefix) << c.length;
    StreamReader in(prefix);
    uint32_t length = 0;
    EXPECT_TRUE(in.LengthCS(length));
    EXPECT_EQ(length, c.length);
  }
}

TEST(CompactString, RoundTripsTextOfEachLengthForm) {
  for (size_t n : {0u, 1u, 254u, 255u, 300u, 511u, 65535u, 70000u}) {
    std::string text(n, 'x');
    for (size_t i = 0; i < n; ++i) text[i] = char('a' + i % 26);
    std::vector<uint8_t> bytes;
    StreamWriter(bytes).CS(text);
    StreamReader in(bytes);
    // Old content must be replaced, also by the empty text.
    std::string back = "old";
    EXPECT_TRUE(in.CS(back));
    EXPECT_EQ(back, text);
    EXPECT_TRUE(in.AtEnd());
  }
}

TEST(CompactString, LengthAboveLimitKeepsValueAndCursorAfterPrefix) {
  // The four-byte form with length 0x40000001. It is refused before any text is read, so the two
  // letters stay unread and the cursor stops after the 6 prefix bytes.
  const std::vector<uint8_t> bytes = {255, 255, 0x01, 0, 0, 0x40, 'a', 'b'};
  StreamReader in(bytes);
  std::string value = "kept";
  EXPECT_FALSE(in.CS(value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(in.Position(), 6u);
  EXPECT_TRUE(in.Failed());
}

TEST(CompactString, TwoByteFormReadsLowThenHigh) {
  // Laid out by hand, so the reader is tested without the writer: 44 + 256 * 1 = 300, where the
  // other byte order would give 11265.
  const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = {255, 44, 1};
    b.resize(3 + 300, 'z');
    return b;
  }();
  StreamReader in(bytes);
  std::string value;
  EXPECT_TRUE(in.CS(value));
  EXPECT_EQ(value.size(), 300u);
}

TEST(LengthPrefixed, ForbiddenLengthsFailAndKeepValue) {
  // A length of 0xFFFFFFFF is refused outright and not treated as a text that ends early, which
  // would have stored the "a".
  const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
  StreamReader in(negative);
  std::string value = "kept";
  EXPECT_FALSE(in.P4(value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(in.Position(), 4u);

  std::vector<uint8_t> out;
  StreamWriter w(out);
  // 256 and 65536 are the first lengths that do not fit in one and two bytes; a refused write must
  // not leave a prefix behind.
  EXPECT_FALSE(w.P1(std::string(256, 'a')));
  EXPECT_FALSE(w.P2(std::string(65536, 'a')));
  EXPECT_TRUE(out.empty());
}

TEST(LengthPrefixed, P1P2P4RoundTrip) {
  std::vector<uint8_t> bytes;
  StreamWriter w(bytes);
  w.P1("one");
  w.P2(std::string(300, 'b'));
  w.P4("");
  w.P4("four");
  EXPECT_EQ(bytes[0], 3);
  StreamReader in(bytes);
  std::string a, b, c = "x", d;
  // The && chain evaluates from left to right, which keeps the reads in the order of the writes.
  EXPECT_TRUE(in.P1(a) && in.P2(b) && in.P4(c) && in.P4(d));
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b.size(), 300u);
  EXPECT_EQ(c, "");
  EXPECT_EQ(d, "four");
}

TEST(Terminated, Z16ScansWholeUnitsFromTheStart) {
  // "A" followed by U+4100: a byte scan would stop at the zero byte inside.
  const std::vector<uint8_t> bytes = {'A', 0, 0, 0x41, 0, 0, 'B', 0};
  StreamReader in(bytes);
  std::u16string text;
  EXPECT_TRUE(in.Z16(text));
  EXPECT_EQ(text, std::u16string(u"A\u4100"));
  // The cursor is past the terminator at offset 4; the zero bytes at 1 and 2 belong to two
  // different units.
  EXPECT_EQ(in.Position(), 6u);
}

TEST(Terminated, Z8AndZ16RoundTripAndRefuseEmbeddedNul) {
  std::vector<uint8_t> bytes;
  StreamWriter w(bytes);
  EXPECT_TRUE(w.Z8("path\\file"));
  EXPECT_TRUE(w.Z16(u"\u00e9t\u00e9"));
  // The explicit length keeps the NUL in the string. Such a text would read back cut short, so it
  // is refused, and AtEnd() below shows that nothing of it was written.
  EXPECT_FALSE(w.Z8(std::string("a\0b", 3)));
  EXPECT_FALSE(w.Z16(std::u16string(u"a\0b", 3)));
  StreamReader in(bytes);
  std::string narrow;
  std::u16string wide;
  EXPECT_TRUE(in.Z8(narrow));
  EXPECT_TRUE(in.Z16(wide));
  EXPECT_EQ(narrow, "path\\file");
  EXPECT_EQ(wide, u"\u00e9t\u00e9");
  EXPECT_TRUE(in.AtEnd());
}

TEST(Cursor, ReadPastEndCopiesWhatIsLeftZeroFillsAndFails) {
  const std::vector<uint8_t> bytes = {0x11, 0x22};
  StreamReader in(bytes);
  uint32_t v = 0xFFFFFFFF;
  EXPECT_FALSE(in.U32(v));
  // The two missing high bytes count as zero, giving 0x00002211.
  EXPECT_EQ(v, 0x2211u);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_TRUE(in.Failed());
  uint8_t b = 7;
  EXPECT_FALSE(in.U8(b));
  EXPECT_EQ(b, 0);
}

TEST(Cursor, UnterminatedStringsTakeTheRestAndFail) {
  const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
  {
    StreamReader in(bytes);
    std::string s;
    EXPECT_FALSE(in.Z8(s));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(in.AtEnd());
  }
  {
    StreamReader in(bytes);
    std::u16string s;
    EXPECT_FALSE(in.Z16(s));
    // 'a' and 'b' form the unit 0x6261; the odd last byte is completed with a zero to 0x0063.
    EXPECT_EQ(s, std::u16string(u"\u6261c"));
    EXPECT_TRUE(in.AtEnd());
  }
  {
    // The prefix promises five bytes and two are there. Unlike a length above the limit, this
    // replaces the value.
    const std::vector<uint8_t> cs = {5, 'a', 'b'};
    StreamReader in(cs);
    std::string s;
    EXPECT_FALSE(in.CS(s));
    EXPECT_EQ(s, "ab");
  }
}

TEST(FixedWidth, IntegersAreLittleEndianAndDoublesIeee) {
  std::vector<uint8_t> bytes;
  StreamWriter w(bytes);
  w.U16(0x1234);
  w.U32(0xA4F23DE5u);
  w.I32(-2);
  w.F64(1.5);
  w.U64(0x0102030405060708ull);
  const std::vector<uint8_t> head = {0x34, 0x12, 0xE5, 0x3D, 0xF2, 0xA4, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  StreamReader in(bytes);
  uint16_t a;
  uint32_t b;
  int32_t c;
  double d;
  uint64_t e;
  EXPECT_TRUE(in.U16(a) && in.U32(b) && in.I32(c) && in.F64(d) && in.U64(e));
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0xA4F23DE5u);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(e, 0x0102030405060708ull);
  // The double starts after 2 + 4 + 4 bytes, and its highest byte comes last.
  EXPECT_EQ(bytes[10 + 7], 0x3F);  // 1.5 = 0x3FF8000000000000
}

}  // namespace
}  // namespace tformat
