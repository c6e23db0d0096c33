/*
 * Compares the fast scans over UTF-16LE text and the config checksum with slow, plain versions of
 * the same rules. ScanZ16 gives the byte offset where a text ends and says whether its line breaks
 * can stay, need their pairs swapped or need a rebuild; NormalizeLineBreaks is the reference for
 * that answer. Lengths, positions and alignments are varied so that block and tail code both run,
 * and fixed seeds make the random rounds repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/checksum.h"
#include "format/config_reader.h"
#include "format/stream_reader.h"
#include "format/utf16_scan.h"

namespace tformat {
namespace {

// Low byte first and no terminator; tests that need one add it or put a NUL in the text.
std::vector<uint8_t> Bytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
  return out;
}

// Every length and every position around the block boundaries of the scans.
TEST(Utf16Scan, FindsTheFirstControlUnitAtAnyPosition) {
  for (size_t length = 0; length < 80; ++length) {
    for (char16_t control : {u'\0', u'\r', u'\n', u'\v'}) {
      // at == length places no control unit at all, so the expected offset is then the end of the
      // text.
      for (size_t at = 0; at <= length; ++at) {
        // Near misses for a lane test: a low byte of zero, or the top bit set.
        std::u16string text(length, char16_t(0x0D00));
        for (size_t i = 1; i < length; i += 3) text[i] = char16_t(0xFFFF);
        if (at < length) text[at] = control;
        const auto bytes = Bytes(text);
        ASSERT_EQ(FindControlUnit(bytes.data(), bytes.size()), 2 * at) << length << " " << at;
        // Only the NUL ends a text. For CR, LF and VT the first scan stops at the unit, but
        // ScanZ16 must run on to the end.
        const size_t zero = control == u'\0' ? 2 * at : 2 * length;
        ASSERT_EQ(ScanZ16(bytes.data(), bytes.size()).end, zero) << length << " " << at;
      }
    }
  }
}

TEST(Utf16Scan, WithoutAControlUnitGivesTheLastEvenOffset) {
  const std::vector<uint8_t> odd(41, 'a');
  // 41 bytes hold 20 whole units, so the answer is 40 and the odd byte is left out.
  EXPECT_EQ(FindControlUnit(odd.data(), odd.size()), 40u);
  EXPECT_EQ(ScanZ16(odd.data(), odd.size()).end, 40u);
}

TEST(Utf16Scan, ClassifiesLineBreaksAsTheNormalisationPairsThem) {
  struct Case {
    std::u16string text;
    LineBreakFix fix;
  };
  // Breaks are paired from the left: LF CR LF is a reversed pair and then a lone LF, hence
  // Rebuild. One lone break anywhere outweighs pairs that only need swapping.
  const Case cases[] = {
      {u"", LineBreakFix::None},
      {u"plain text", LineBreakFix::None},
      {u"a\r\nb\r\n", LineBreakFix::None},
      {u"\t\v\f", LineBreakFix::None},
      {u"a\n\rb\r\n", LineBreakFix::SwapPairs},
      {u"\r\n\n\r", LineBreakFix::SwapPairs},
      {u"a\nb", LineBreakFix::Rebuild},
      {u"a\rb", LineBreakFix::Rebuild},
      {u"a\r\n\rb", LineBreakFix::Rebuild},
      {u"\n\r\n", LineBreakFix::Rebuild},
      {u"a\r\n\n\rb\r", LineBreakFix::Rebuild},
  };
  for (const auto& c : cases) {
    auto bytes = Bytes(c.text);
    // The bytes after the terminator must affect neither the end nor the fix.
    bytes.insert(bytes.end(), {0, 0, 'x', 'y'});
    const Z16Scan scan = ScanZ16(bytes.data(), bytes.size());
    EXPECT_EQ(scan.end, 2 * c.text.size());
    EXPECT_EQ(scan.fix, c.fix) << testing::PrintToString(Bytes(c.text));
  }
}

// Random texts of breaks and letters: what the scan lets through unchanged or
// swapped must be what the full normalisation gives.
TEST(Utf16Scan, ClassificationAgreesWithTheNormalisation) {
  std::mt19937 rng(7);
  const char16_t alphabet[] = {u'a', u'\r', u'\n', char16_t(0x0D00), u'\t'};
  for (int round = 0; round < 3000; ++round) {
    std::u16string text(rng() % 40, u'a');
    for (auto& c : text) c = alphabet[rng() % std::size(alphabet)];
    const auto bytes = Bytes(text);
    StreamReader in(bytes);
    std::u16string read;
    LineBreakFix fix;
    // The result is ignored: the alphabet has no NUL, so the text is unterminated and the whole of
    // it is read.
    in.Z16(read, fix);
    ASSERT_EQ(read, text);
    const std::u16string normal = NormalizeLineBreaks(text);
    if (fix == LineBreakFix::None) {
      ASSERT_EQ(normal, text);
    } else if (fix == LineBreakFix::SwapPairs) {
      ASSERT_EQ(normal.size(), text.size());
    } else {
      // Rebuild must be needed: claiming it for a text that is already normal counts as an error
      // too.
      ASSERT_NE(normal, text);
    }
  }
}

// What the scan must say of `text` (read up to its first NUL), from the
// normalisation itself: unchanged, swapped pairs only (same length), or grown.
Z16Scan Expected(const std::u16string& text, size_t sizeInBytes) {
  const size_t nul = text.find(u'\0');
  const std::u16string read = text.substr(0, nul);
  const std::u16string normal = NormalizeLineBreaks(read);
  Z16Scan scan;
  // Without a NUL the end is the size rounded down to whole units, so 41 bytes give 40.
  scan.end = nul == std::u16string::npos ? sizeInBytes & ~size_t(1) : 2 * nul;
  // The order of the tests matters. A lone break grows into CR LF and lengthens the text, so a
  // text that changed but kept its length had only reversed pairs.
  scan.fix = normal == read                 ? LineBreakFix::None
             : normal.size() == read.size() ? LineBreakFix::SwapPairs
                                            : LineBreakFix::Rebuild;
  return scan;
}

// Long texts of mostly CR LF pairs, with now and then a lone break, an LF CR
// pair or a terminator, at every position against the 16-unit blocks and
// every alignment of the buffer.
TEST(Utf16Scan, BlockSkippingAgreesWithTheUnitByUnitScan) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    std::u16string text(rng() % 120, u'a');
    // Stopping one unit early keeps text[k + 1] valid for the branches that write a pair and then
    // skip its second unit.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
      const unsigned r = rng() % 100;
      if (r < 12) text[k] = u'\r', text[k + 1] = u'\n', ++k;
      else if (r == 12) text[k] = u'\n';
      else if (r == 13) text[k] = u'\r';
      else if (r == 14) text[k] = u'\n', text[k + 1] = u'\r', ++k;
      else if (r == 15 && rng() % 4 == 0) text[k] = u'\0';
      else if (r == 16) text[k] = char16_t(0x0D0A);
    }
    // Shifts the start by 0 to 3 bytes, so units also begin at odd offsets of the buffer.
    const size_t shift = rng() % 4;
    std::vector<uint8_t> buffer(shift, 0xEE);
    const auto bytes = Bytes(text);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    if (rng() % 2) buffer.push_back('\r');  // an odd last byte
    const uint8_t* p = buffer.data() + shift;
    const size_t size = buffer.size() - shift;
    // Expected knows nothing of an odd '\r' at the end, so the scan must not count it as a break.
    const Z16Scan want = Expected(text, size);
    const Z16Scan got = ScanZ16(p, size);
    ASSERT_EQ(got.end, want.end) << round;
    ASSERT_EQ(got.fix, want.fix) << round << " " << testing::PrintToString(bytes);
  }
}

TEST(Utf16Scan, AnOddLastByteThatIsABreakAsksForTheRebuild) {
  // The reader completes the last byte to U+000D, a lone break that is no whole unit of the input,
  // so the fix has to account for it here.
  const std::vector<uint8_t> bytes = {'a', 0, '\r'};
  StreamReader in(bytes);
  std::u16string text;
  LineBreakFix fix;
  EXPECT_FALSE(in.Z16(text, fix));
  EXPECT_EQ(text, u"a\r");
  EXPECT_EQ(fix, LineBreakFix::Rebuild);
}

// The plain form of the checksum: seed, little-endian words, the remaining bytes and the size, all
// added modulo 2^32.
uint32_t WordByWordChecksum(const uint8_t* p, size_t size) {
  uint32_t sum = kChecksumSeed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) sum += LoadU32(p + i);
  // Tail bytes are sign-extended, so 0xFF adds -1 and not 255.
  for (; i < size; ++i) sum += uint32_t(int32_t(int8_t(p[i])));
  return sum + uint32_t(size);
}

TEST(ConfigChecksum, MatchesTheWordByWordSumForEveryLengthAndAlignment) {
  std::mt19937 rng(11);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t offset = 0; offset < 4; ++offset) {
    // Sizes run from 0 to the end of the data, so every tail of 0 to 3 bytes occurs at each of the
    // four offsets.
    for (size_t size = 0; size + offset <= data.size(); ++size) {
      ASSERT_EQ(ConfigChecksum(data.data() + offset, size), WordByWordChecksum(data.data() + offset, size))
          << offset << " " << size;
    }
  }
}

TEST(ConfigChecksum, KnownValues) {
  // A null pointer is accepted with size 0 and leaves just the seed.
  EXPECT_EQ(ConfigChecksum(nullptr, 0), kChecksumSeed);
  const uint8_t bytes[] = {1, 2, 3, 4, 0xFF, 0x80};
  // One word, then the tail bytes 0xFF and 0x80 as -1 and -128, then the size 6: together
  // 0x04030186 above the seed.
  EXPECT_EQ(ConfigChecksum(bytes, sizeof bytes), kChecksumSeed + 0x04030201u - 1u - 128u + 6u);
}

}  // namespace
}  // namespace tformat
