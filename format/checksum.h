// The configuration checksum: one 32-bit sum used for the configuration block,
// the program image, the archive data, each archive block, each file's data and
// the buckets of the class library's hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tformat {

// Shared by the engine and the builder; changing it breaks every setup built before.
inline constexpr uint32_t kChecksumSeed = 0x5EED7A55u;

// Seed + every complete little-endian 32-bit word + each remaining byte as a
// signed 8-bit value + the length in bytes, all modulo 2^32. The words are
// summed in independent lanes (the sum is the same in any order), 32 or 8
// bytes a step: the whole configuration buffer is summed at every start.
inline uint32_t ConfigChecksum(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t sum = kChecksumSeed;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__SSE2__)
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (; i + 32 <= size; i += 32) {
      a = _mm_add_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      b = _mm_add_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(a, b));
    sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    uint32_t low = 0, high = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      low += uint32_t(w);
      high += uint32_t(w >> 32);
    }
    sum += low + high;
  }
  for (; i + 4 <= size; i += 4) {
    sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
           uint32_t(p[i + 3]) << 24;
  }
  for (; i < size; ++i) sum += uint32_t(int32_t(static_cast<signed char>(p[i])));
  return sum + uint32_t(size);
}

}  // namespace tformat
