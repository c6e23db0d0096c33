// The configuration checksum: one 32-bit sum used for the configuration block,
// the program image, the archive data, each archive block, each file's data and
// the buckets of the class library's hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tformat {

// Shared by the engine and the builder; changing it breaks every setup built before.
inline constexpr uint32_t kChecksumSeed = 0x5EED7A55u;

// Sum modulo 2^32 of the complete little-endian 32-bit words in `size` bytes
// (a last partial word is left out). The words are summed in independent
// lanes (the sum is the same in any order), 32 or 8 bytes a step: the whole
// configuration buffer is summed at every start.
inline uint32_t SumChecksumWords(const unsigned char* p, size_t size) {
  uint32_t sum = 0;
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
  return sum;
}

// The checksum from the word sum of all complete words, the 0..3 bytes after
// them and the total length: seed + words + each remaining byte as a signed
// 8-bit value + the length in bytes, all modulo 2^32.
inline uint32_t FinishChecksum(uint32_t wordSum, const unsigned char* tail, size_t tailSize,
                               uint64_t totalSize) {
  uint32_t sum = kChecksumSeed + wordSum;
  for (size_t i = 0; i < tailSize; ++i) sum += uint32_t(int32_t(static_cast<signed char>(tail[i])));
  return sum + uint32_t(totalSize);
}

inline uint32_t ConfigChecksum(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  const size_t words = size & ~size_t(3);
  return FinishChecksum(SumChecksumWords(p, words), p + words, size - words, size);
}

// The same checksum over data that arrives in pieces of any size, summed
// while each piece is still in cache; a word may straddle two pieces.
class ChecksumAccumulator {
 public:
  void Add(std::span<const uint8_t> bytes) {
    const unsigned char* p = bytes.data();
    size_t n = bytes.size();
    size_ += n;
    if (pending_ > 0) {
      const size_t take = n < 4 - pending_ ? n : 4 - pending_;
      std::memcpy(partial_ + pending_, p, take);
      pending_ += take, p += take, n -= take;
      if (pending_ < 4) return;
      words_ += SumChecksumWords(partial_, 4);
    }
    const size_t whole = n & ~size_t(3);
    words_ += SumChecksumWords(p, whole);
    pending_ = n & 3;
    if (pending_) std::memcpy(partial_, p + whole, pending_);
  }

  uint32_t Result() const { return FinishChecksum(words_, partial_, pending_, size_); }

 private:
  uint32_t words_ = 0;
  uint64_t size_ = 0;
  unsigned char partial_[4] = {};
  size_t pending_ = 0;
};

}  // namespace tformat
