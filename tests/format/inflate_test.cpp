/*
 * Checks the two ways of inflating: the lenient one keeps the output produced before a data error,
 * and the strict one fails unless the stream is whole. It also checks when progress is reported
 * and how the callback stops the work.
 */
#include "format/inflate.h"

#include <gtest/gtest.h>

#include "format/deflate.h"

namespace tformat {
namespace {

// The fixed seed gives the same bytes on each run, and taking the top byte of each step makes data
// that hardly compresses.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (auto& b : v) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return v;
}

TEST(Inflate, LenientKeepsWhatADamagedStreamProduced) {
  const auto plain = Sample(100000);
  std::vector<uint8_t> z;
  ASSERT_TRUE(Deflate(plain, z, {1, 8}));
  std::vector<uint8_t> out;
  ASSERT_TRUE(InflateLenient(z, out));
  EXPECT_EQ(out, plain);
  z[z.size() / 2] ^= 0xFF;
  EXPECT_TRUE(InflateLenient(z, out));  // a data error is not a failure here
  EXPECT_NE(out, plain);
  // Even the lenient form fails on empty input.
  EXPECT_FALSE(InflateLenient({}, out));
  EXPECT_FALSE(InflateStrict(z, out));
}

TEST(Inflate, StrictNeedsTheWholeStream) {
  const auto plain = Sample(5000);
  std::vector<uint8_t> z;
  ASSERT_TRUE(Deflate(plain, z));
  std::vector<uint8_t> out;
  ASSERT_TRUE(InflateStrict(z, out));
  EXPECT_EQ(out, plain);
  out.clear();
  // One missing byte at the end is enough to fail.
  EXPECT_FALSE(InflateStrict(std::span(z).first(z.size() - 1), out));
  EXPECT_FALSE(InflateStrict({}, out));
}

TEST(Inflate, ProgressComesAfterMoreThan200MsAndCanAbort) {
  const auto plain = Sample(200000);
  std::vector<uint8_t> z;
  ASSERT_TRUE(Deflate(plain, z, {0, 8}));  // stored: many 16 KB pieces
  uint64_t now = 0;
  std::vector<uint64_t> consumed;
  InflateOptions options;
  options.clockMs = [&] { return now += 100; };  // each piece "takes" 100 ms
  options.progress = [&](uint64_t in, uint64_t total, uint64_t bits) {
    EXPECT_EQ(total, z.size());
    EXPECT_EQ(bits % 8, 0u);
    consumed.push_back(in);
    return false;
  };
  std::vector<uint8_t> out;
  ASSERT_TRUE(InflateLenient(z, out, options));
  EXPECT_EQ(out, plain);
  // 100 ms per piece: every third piece passes the 200 ms mark.
  ASSERT_FALSE(consumed.empty());
  // The limit must be exceeded, not just reached: two pieces take 200 ms and three take 300, so
  // the first report comes at 49152 bytes.
  EXPECT_EQ(consumed[0], 3u * 16384);
  options.progress = [](uint64_t, uint64_t, uint64_t) { return true; };
  EXPECT_FALSE(InflateLenient(z, out, options));
}

}  // namespace
}  // namespace tformat
