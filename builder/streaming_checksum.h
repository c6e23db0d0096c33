// The configuration checksum computed over data that arrives in pieces of
// any size, with the same result as over the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tbuild {

class StreamingChecksum {
 public:
  void Update(std::span<const uint8_t> data);
  uint32_t Final() const;
  uint64_t Size() const { return size_; }

 private:
  uint32_t sum_ = 0;  // words so far, without the seed
  uint64_t size_ = 0;
  uint8_t pending_[4] = {};
  size_t pendingCount_ = 0;
};

}  // namespace tbuild
