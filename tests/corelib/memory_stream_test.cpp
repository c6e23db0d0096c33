/*
 * Exercises a byte stream that reads, peeks, seeks and writes at one shared position over a string
 * it holds. Reads that run short still deliver what is there, while a refused seek or peek leaves
 * the position alone. Writing overwrites in place and lengthens the content only when it passes
 * the end.
 */
#include "corelib/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qx {
namespace {

using namespace std::string_view_literals;

MemoryStream StreamOf(std::string_view bytes) { return MemoryStream(String(bytes)); }

TEST(MemoryStream, ExactReadPastTheEndZeroFillsAndFails) {
  MemoryStream s = StreamOf("abc");
  char buffer[6];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(s.SeekFromStart(1));
  EXPECT_FALSE(s.ReadExact(buffer, 5));
  // Two bytes were left after position 1; the other three of the five asked for become zeros, and
  // the sixth byte stays untouched.
  EXPECT_EQ(std::string_view(buffer, 6), "bc\0\0\0x"sv);
  EXPECT_EQ(s.Tell(), 3);
  EXPECT_TRUE(s.AtEnd());
  EXPECT_FALSE(s.ReadExact(buffer, -1));
}

TEST(MemoryStream, ReadUpToAndExact) {
  MemoryStream s = StreamOf("abcdef");
  char buffer[8] = {};
  EXPECT_TRUE(s.ReadExact(buffer, 2));
  EXPECT_EQ(s.ReadUpTo(buffer, 8), 4);
  EXPECT_EQ(std::string_view(buffer, 4), "cdef");
  EXPECT_EQ(s.ReadUpTo(buffer, 8), 0);
}

TEST(MemoryStream, NulTerminatedStrings) {
  MemoryStream s = StreamOf("one\0two"sv);
  String out;
  EXPECT_TRUE(s.ReadString(out));
  EXPECT_EQ(out.View(), "one");
  EXPECT_FALSE(s.ReadString(out));  // no terminator: the rest
  EXPECT_EQ(out.View(), "two");
  EXPECT_FALSE(s.ReadString(out));
  EXPECT_TRUE(out.IsEmpty());

  // The sv suffix keeps the embedded zeros. The units are A, U+00E9, 0 and B, so the second string
  // has no terminator and the read reports false.
  MemoryStream w = StreamOf("A\0\xE9\0\0\0B\0"sv);
  EXPECT_TRUE(w.ReadStringW(out));
  EXPECT_EQ(out.WView(), L"A\u00e9");
  EXPECT_FALSE(w.ReadStringW(out));
  EXPECT_EQ(out.WView(), L"B");
  EXPECT_TRUE(w.AtEnd());
}

TEST(MemoryStream, PeeksLeaveThePosition) {
  MemoryStream s = StreamOf("\x01\x02\x03\x04\x05"sv);
  EXPECT_EQ(s.PeekPreviousByte(), -1);
  EXPECT_EQ(s.PeekPreviousUnit16(), -1);
  EXPECT_EQ(s.PeekByte(), 1);
  EXPECT_EQ(s.PeekUnit16(), 0x0201);
  EXPECT_EQ(s.PeekUInt32(), 0x04030201);
  // Position 4 of 5 leaves one byte, too few for a 16-bit or 32-bit peek, which then give -1
  // instead of a partial value.
  ASSERT_TRUE(s.SeekFromEnd(-1));
  EXPECT_EQ(s.PeekPreviousByte(), 4);
  EXPECT_EQ(s.PeekPreviousUnit16(), 0x0403);
  EXPECT_EQ(s.PeekUnit16(), -1);
  EXPECT_EQ(s.PeekUInt32(), -1);
  char b[2];
  EXPECT_FALSE(s.PeekBlock(b, 2));
  EXPECT_EQ(s.Tell(), 4);
}

TEST(MemoryStream, SeeksOutsideTheDataFail) {
  MemoryStream s = StreamOf("abcd");
  EXPECT_FALSE(s.SeekFromStart(5));
  EXPECT_FALSE(s.SeekFromStart(-1));
  EXPECT_TRUE(s.SeekRelative(3));
  // 3 + 2 would be 5, past the end at 4. The end itself is a valid position, as the next seek from
  // the end shows.
  EXPECT_FALSE(s.SeekRelative(2));
  EXPECT_TRUE(s.SeekRelative(-3));
  EXPECT_TRUE(s.SeekFromEnd(0));
  EXPECT_FALSE(s.SeekFromEnd(1));
  EXPECT_EQ(s.Tell(), 4);
}

TEST(MemoryStream, WritingExtendsByTheNeededSizePlus4096) {
  MemoryStream s;
  ASSERT_TRUE(s.Write("0123456789", 10));
  EXPECT_EQ(s.Content().Capacity(), 10 + 4096);
  EXPECT_EQ(s.Tell(), 10);
  ASSERT_TRUE(s.SeekFromStart(2));
  ASSERT_TRUE(s.Write("ab", 2));  // inside: never shortens
  EXPECT_EQ(s.Content().View(), "01ab456789");
  ASSERT_TRUE(s.SeekFromStart(8));
  // Starts at 8 and ends at 11, so the content grows by one byte within the room already reserved.
  ASSERT_TRUE(s.Write("XYZ", 3));
  EXPECT_EQ(s.Content().View(), "01ab4567XYZ");
  EXPECT_EQ(s.Content().Capacity(), 10 + 4096);
  const std::string big(5000, 'b');
  ASSERT_TRUE(s.Write(big.data(), int32_t(big.size())));
  EXPECT_EQ(s.Content().Length(), 5011);
  EXPECT_EQ(s.Content().Capacity(), 5011 + 4096);
  // Two zero bytes follow the content, so it is terminated both as bytes and as UTF-16.
  EXPECT_EQ(s.Content().Data()[5011], 0);
  EXPECT_EQ(s.Content().Data()[5012], 0);
}

TEST(MemoryStream, WritingItsOwnBytesAndBadArguments) {
  MemoryStream s = StreamOf("abc");
  ASSERT_TRUE(s.SeekFromEnd(0));
  // The source lies in the stream's own buffer, which may move when it grows, so the bytes must
  // survive that.
  ASSERT_TRUE(s.Write(s.Content().Data(), 3));
  EXPECT_EQ(s.Content().View(), "abcabc");
  EXPECT_FALSE(s.Write(nullptr, 1));
  EXPECT_FALSE(s.Write("x", -1));
  EXPECT_TRUE(s.Write(nullptr, 0));
}

TEST(MemoryStream, WorksThroughTheInterfaces) {
  MemoryStream s;
  Writer& writer = s;
  Reader& reader = s;
  writer.Write("hi\0", 3);
  // Both references share one position, which the write left at 3; without going back the read
  // would find nothing.
  reader.SeekFromStart(0);
  String out;
  EXPECT_TRUE(reader.ReadString(out));
  EXPECT_EQ(out.View(), "hi");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace qx
