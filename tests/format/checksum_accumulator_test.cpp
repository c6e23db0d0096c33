#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/checksum.h"

namespace tformat {
namespace {

// Pieces of every small size and of the sizes the inflation produces, so that
// words straddle pieces at each of their bytes; bytes above 0x7F test the
// signed tail.
TEST(ChecksumAccumulator, AnySplitGivesTheWholeBuffersChecksum) {
  struct Case {
    size_t size;
    size_t maxPiece;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {3, 2}, {4, 3}, {5, 4}, {37, 5}, {1000, 7}, {4099, 64}, {70001, 16384}};
  std::mt19937 rng(7);
  for (const auto& tc : cases) {
    std::vector<uint8_t> data(tc.size);
    for (auto& b : data) b = uint8_t(rng());
    for (int round = 0; round < 20; ++round) {
      ChecksumAccumulator sum;
      for (size_t at = 0; at < data.size();) {
        const size_t n = std::min<size_t>(data.size() - at, rng() % (tc.maxPiece + 1));
        sum.Add({data.data() + at, n});
        at += n;
      }
      ASSERT_EQ(sum.Result(), ConfigChecksum(data.data(), data.size())) << tc.size << " round " << round;
    }
  }
}

}  // namespace
}  // namespace tformat
