/*
 * Works out where the info header, colour table and pixels of a bitmap file lie, and refuses files
 * whose parts do not fit. ReadBitmapLayout first makes sure the fixed headers are present, because
 * U32 and U16 check no bounds, then tests the individual fields, and finally compares the computed
 * sizes with the file's length. Refusals go through No, which records the reason if the caller
 * wants one.
 */
#include "format/bitmap_image.h"

#include <cstring>

namespace tformat {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

uint32_t U32(std::string_view d, size_t at) {
  uint32_t v = 0;
  // Little-endian: the highest byte is taken first and shifted up. The cast keeps a signed char of
  // 0x80 or more from being sign-extended.
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(d[at + i]);
  return v;
}
uint16_t U16(std::string_view d, size_t at) { return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); }

std::optional<BitmapLayout> No(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::optional<BitmapLayout> ReadBitmapLayout(std::string_view file, std::string* why) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || file[0] != 'B' || file[1] != 'M')
    return No(why, "not a Windows bitmap (no \"BM\" file header)");
  const uint32_t header = U32(file, kFileHeaderSize);
  if (header < kInfoHeaderSize || header > file.size() - kFileHeaderSize)
    return No(why, "the bitmap's info header is of an unsupported kind or cut short");
  BitmapLayout b;
  b.width = int32_t(U32(file, kFileHeaderSize + 4));
  b.height = int32_t(U32(file, kFileHeaderSize + 8));
  const uint16_t planes = U16(file, kFileHeaderSize + 12);
  b.bit_count = U16(file, kFileHeaderSize + 14);
  const uint32_t compression = U32(file, kFileHeaderSize + 16);
  const uint32_t colours_used = U32(file, kFileHeaderSize + 32);
  // Negative heights pass, down to the limit, because they mark top-down pictures.
  if (b.width <= 0 || b.width > kMaxBitmapSide || b.height == 0 || b.height < -kMaxBitmapSide ||
      b.height > kMaxBitmapSide)
    return No(why, "the bitmap's width or height is zero, negative or too large");
  if (planes != 1) return No(why, "the bitmap does not have one colour plane");
  const uint16_t bits = b.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return No(why, "the bitmap's colour depth is not 1, 4, 8, 16, 24 or 32 bits");
  if (compression != kCompressionNone && !(compression == kCompressionBitFields && (bits == 16 || bits == 32)))
    return No(why, "the bitmap is compressed (only uncompressed bitmaps are shown)");

  uint64_t extra = 0;
  // Only the 40-byte header has its masks after it; longer headers contain them, so they are
  // already counted.
  if (compression == kCompressionBitFields && header == kInfoHeaderSize) extra += 12;  // three masks follow
  if (bits <= 8) {
    const uint64_t full = uint64_t(1) << bits;
    if (colours_used > full) return No(why, "the bitmap's colour table is larger than its depth allows");
    // Zero colours used means a full table: at 8 bits that is 256 entries of 4 bytes, or 1024
    // bytes.
    extra += 4 * (colours_used ? colours_used : full);
  } else {
    // Deeper pictures need no table, but one that is declared still takes up room before the
    // pixels. The 64-bit factor keeps the product from overflowing.
    extra += 4ull * colours_used;
  }
  const uint64_t info_size = header + extra;
  const uint64_t bits_offset = U32(file, 10);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 words, or 16
  // bytes.
  const uint64_t stride = ((uint64_t(b.width) * bits + 31) / 32) * 4;
  const uint64_t rows = b.height < 0 ? uint64_t(-int64_t(b.height)) : uint64_t(b.height);
  const uint64_t bits_size = stride * rows;
  if (kFileHeaderSize + info_size > file.size())
    return No(why, "the bitmap's colour table is cut short");
  // The offset is compared with the file size before being subtracted from it, so the subtraction
  // cannot wrap. A gap between table and pixels is accepted, an overlap is not.
  if (bits_offset < kFileHeaderSize + info_size || bits_offset > file.size() || bits_size > file.size() - bits_offset)
    return No(why, "the bitmap's pixel data lies outside the file or is cut short");
  b.info_size = size_t(info_size);
  b.bits_offset = size_t(bits_offset);
  b.bits_size = size_t(bits_size);
  return b;
}

}  // namespace tformat
