// Reading a Windows bitmap file image (BMP) as the background picture is
// stored: where its header, colour table and pixels are, and whether a
// device-independent bitmap can be made of it. Portable: the builder checks
// pictures with it, the engine draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tformat {

struct BitmapLayout {
  int32_t width = 0;
  int32_t height = 0;        // as stored: negative for a top-down picture
  uint16_t bit_count = 0;    // 1, 4, 8, 16, 24 or 32
  size_t info_offset = 14;   // the info header, then masks and colour table
  size_t info_size = 0;      // header + masks + colour table
  size_t bits_offset = 0;
  size_t bits_size = 0;      // row stride × rows
};

// Largest width or height accepted: far beyond any screen, small enough that
// a picture's pixels always fit in memory.
inline constexpr int32_t kMaxBitmapSide = 16384;

// The layout of `file`; nothing (with `why` set when given) when it is not an
// uncompressed or bit-field bitmap whose parts all lie within the file.
std::optional<BitmapLayout> ReadBitmapLayout(std::string_view file, std::string* why = nullptr);

}  // namespace tformat
