/*
 * Builds small bitmap files in memory and checks that ReadBitmapLayout locates the palette and
 * pixels of usable ones and refuses the rest. The accepted cases compare the reported sizes and
 * pixel offset with numbers worked out by hand. Most refused cases take a well-formed file and
 * overwrite one header field, so that field alone is the cause. A refusal must also leave a reason
 * in the string passed in.
 */
#include "format/bitmap_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Stores the low byte first, so 54 becomes 36 00 00 00 in hex. It overwrites in place and does not
// grow the string, so at + 4 must not pass the end.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}

// A bitmap file image: file header, 40-byte info header, colour table, rows.
std::string Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t colours = 0) {
  // Up to 8 bits, a count of zero means a full palette: 4 bits give 16 entries of 4 bytes, 64 in
  // all. Above 8 bits, zero means no table.
  const uint32_t table = bits <= 8 ? 4 * (colours ? colours : (1u << bits)) : 4 * colours;
  // Rows fill whole 32-bit words: 9 pixels of 1 bit give (9 + 31) / 32 = 1 word, 4 bytes.
  const uint32_t stride = ((uint32_t(width) * bits + 31) / 32) * 4;
  // The lowest int32_t cannot be negated, so extreme heights are patched into a finished 1x1 file
  // instead, which also avoids allocating their rows.
  const uint32_t rows = uint32_t(height < 0 ? -height : height);
  const uint32_t offset = 14 + 40 + table;
  std::string s(offset + stride * rows, '\0');
  s[0] = 'B', s[1] = 'M';
  Put32(s, 2, uint32_t(s.size()));
  Put32(s, 10, offset);
  Put32(s, 14, 40);
  Put32(s, 18, uint32_t(width));
  Put32(s, 22, uint32_t(height));
  Put16(s, 26, 1);
  Put16(s, 28, bits);
  Put32(s, 46, colours);
  return s;
}

TEST(BitmapLayout, AcceptsEveryUncompressedDepthAndFindsItsParts) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
    size_t info_size, bits_size;
  };
  const Case cases[] = {
      {3, 2, 24, 0, 40, 2 * 12},         // rows padded to four bytes
      {2, -2, 32, 0, 40, 2 * 8},         // top-down
      {5, 1, 8, 0, 40 + 1024, 8},        // full palette
      {5, 1, 8, 3, 40 + 12, 8},          // palette of the colours used
      {9, 3, 1, 0, 40 + 8, 3 * 4},
      {3, 1, 4, 0, 40 + 64, 4},
      {3, 1, 16, 0, 40, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    const std::string file = Bitmap(c.width, c.height, c.bits, c.colours);
    std::string why;
    const auto layout = tformat::ReadBitmapLayout(file, &why);
    // A refusal has to end the test here, because the checks below dereference layout.
    ASSERT_TRUE(layout) << why;
    EXPECT_EQ(layout->width, c.width);
    EXPECT_EQ(layout->height, c.height);
    EXPECT_EQ(layout->info_size, c.info_size);
    EXPECT_EQ(layout->bits_offset, 14 + c.info_size);
    EXPECT_EQ(layout->bits_size, c.bits_size);
  }
}

TEST(BitmapLayout, RefusesWhatIsNoDrawableBitmap) {
  const std::string good = Bitmap(4, 4, 24);
  struct Case {
    const char* what;
    std::function<std::string()> file;
  };
  // The offset 0xFFFFFFF0 plus 48 pixel bytes would wrap to 0x20 in 32 bits and seem to lie inside
  // the file.
  const Case cases[] = {
      {"empty", [] { return std::string(); }},
      {"a PNG", [] { return std::string("\x89PNG\r\n\x1a\n") + std::string(80, '\0'); }},
      {"header only", [&] { return good.substr(0, 14); }},
      {"pixels cut short", [&] { return good.substr(0, good.size() - 1); }},
      {"zero width", [] { return Bitmap(0, 4, 24); }},
      {"huge height", [] { auto s = Bitmap(1, 1, 24); Put32(s, 22, 0x7FFFFFFF); return s; }},
      {"most negative height", [] { auto s = Bitmap(1, 1, 24); Put32(s, 22, 0x80000000u); return s; }},
      {"two planes", [&] { auto s = good; Put16(s, 26, 2); return s; }},
      {"depth 7", [&] { auto s = good; Put16(s, 28, 7); return s; }},
      {"run-length compressed", [] { auto s = Bitmap(4, 4, 8); Put32(s, 30, 1); return s; }},
      {"palette beyond its depth", [] { auto s = Bitmap(4, 4, 4); Put32(s, 46, 17); return s; }},
      {"pixel offset past the end", [&] { auto s = good; Put32(s, 10, 0xFFFFFFF0u); return s; }},
      {"pixel offset inside the header", [&] { auto s = good; Put32(s, 10, 20); return s; }},
      {"info header larger than the file", [&] { auto s = good; Put32(s, 14, 0x10000); return s; }},
      {"core (OS/2) header", [&] { auto s = good; Put32(s, 14, 12); return s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(tformat::ReadBitmapLayout(c.file(), &why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
