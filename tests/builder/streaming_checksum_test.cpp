/*
 * Feeds random bytes to StreamingChecksum in random pieces and expects what ConfigChecksum gives
 * for the whole buffer.
 */
#include "builder/streaming_checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/checksum.h"

namespace tbuild {
namespace {

TEST(StreamingChecksum, AnySplitGivesTheWholeDatasChecksum) {
  std::mt19937 rng(7);
  for (size_t size : {0u, 1u, 3u, 4u, 5u, 1000u, 4099u}) {
    std::vector<uint8_t> data(size);
    for (auto& b : data) b = uint8_t(rng());  // bytes above 0x7F test the signed tail
    for (int round = 0; round < 20; ++round) {
      StreamingChecksum sum;
      size_t at = 0;
      while (at < size) {
        // Pieces have 0 to 6 bytes, so empty updates can occur too; at size 0 Final runs without
        // any Update.
        size_t n = std::min<size_t>(size - at, rng() % 7);
        sum.Update(std::span(data.data() + at, n));
        at += n;
      }
      EXPECT_EQ(sum.Final(), tformat::ConfigChecksum(data.data(), data.size())) << size;
    }
  }
}

}  // namespace
}  // namespace tbuild
