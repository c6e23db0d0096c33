// Word-at-a-time scans over little-endian UTF-16 bytes: the configuration's
// string table is tens of megabytes of such text, read once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>

namespace tformat {

// Whether any 16-bit lane of `word` equals `unit` (four lanes in 64 bits).
inline bool HasUnit16(uint64_t word, uint16_t unit) {
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kHighs = 0x8000800080008000ull;
  const uint64_t x = word ^ (kOnes * unit);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Offset (even, from `p`) of the first zero unit in `size` bytes, or the
// largest even offset not above `size` when there is none.
inline size_t FindZeroUnit(const uint8_t* p, size_t size) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= size && !HasUnit16(Load64(p + i), 0)) i += 8;
  }
  while (i + 2 <= size && (p[i] | p[i + 1]) != 0) i += 2;
  return i + 2 <= size ? i : size & ~size_t(1);
}

// Whether `units` UTF-16 code units hold a CR or an LF.
inline bool HasLineBreak(const char16_t* text, size_t units) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (; i + 4 <= units; i += 4) {
      const uint64_t w = Load64(p + 2 * i);
      if (HasUnit16(w, u'\r') || HasUnit16(w, u'\n')) return true;
    }
  }
  for (; i < units; ++i)
    if (text[i] == u'\r' || text[i] == u'\n') return true;
  return false;
}

}  // namespace tformat
