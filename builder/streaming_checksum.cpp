/*
 * Sums the input as little-endian 32-bit words modulo 2^32, carrying up to three bytes from one
 * Update to the next so that the split into pieces does not matter. Final adds the seed, the
 * leftover bytes and the total size without changing the state, so more data may follow it.
 */
#include "builder/streaming_checksum.h"

#include <bit>
#include <cstring>

#include "format/checksum.h"

namespace tbuild {
namespace {

uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void StreamingChecksum::Update(std::span<const uint8_t> data) {
  size_ += data.size();
  size_t i = 0;
  while (pendingCount_ > 0 && pendingCount_ < 4 && i < data.size()) pending_[pendingCount_++] = data[i++];
  if (pendingCount_ == 4) {
    sum_ += Word(pending_);
    pendingCount_ = 0;
  }
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time into independent sums: the same result modulo
    // 2^32, several times faster on large files.
    uint64_t a = 0, b = 0;
    // Adding the two halves of x separately keeps a carry out of the low word from leaking into
    // the high one; bytes 01 00 00 00 02 00 00 00 add 3.
    for (; i + 16 <= data.size(); i += 16) {
      uint64_t x, y;
      std::memcpy(&x, &data[i], 8);
      std::memcpy(&y, &data[i + 8], 8);
      a += (x & 0xFFFFFFFFu) + (x >> 32);
      b += (y & 0xFFFFFFFFu) + (y >> 32);
    }
    uint32_t sum = uint32_t(a + b);
    for (; i + 4 <= data.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, &data[i], 4);
      sum += w;
    }
    sum_ += sum;
  } else {
    for (; i + 4 <= data.size(); i += 4) sum_ += Word(&data[i]);
  }
  while (i < data.size()) pending_[pendingCount_++] = data[i++];
}

uint32_t StreamingChecksum::Final() const {
  uint32_t sum = tformat::kChecksumSeed + sum_;
  // Bytes that fill no whole word count singly as signed values: 0xFF adds -1, not 255.
  for (size_t k = 0; k < pendingCount_; ++k) {
    sum += uint32_t(int32_t(static_cast<signed char>(pending_[k])));
  }
  return sum + uint32_t(size_);
}

}  // namespace tbuild
