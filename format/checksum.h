// The configuration checksum: one 32-bit sum used for the configuration block,
// the program image, the archive data, each archive block, each file's data and
// the buckets of the class library's hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tformat {

// Shared by the engine and the builder; changing it breaks every setup built before.
inline constexpr uint32_t kChecksumSeed = 0x5EED7A55u;

// Seed + every complete little-endian 32-bit word + each remaining byte as a
// signed 8-bit value + the length in bytes, all modulo 2^32.
inline uint32_t ConfigChecksum(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t sum = kChecksumSeed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
           uint32_t(p[i + 3]) << 24;
  }
  for (; i < size; ++i) sum += uint32_t(int32_t(static_cast<signed char>(p[i])));
  return sum + uint32_t(size);
}

}  // namespace tformat
