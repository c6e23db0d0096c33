// Arbitrary bytes through every parsing and conversion operation of the
// string layer: results may be anything, but nothing may crash or overrun.
#include "corelib/array.h"
#include "corelib/code_page.h"
#include "corelib/memory_stream.h"
#include "corelib/string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qx {
namespace {

// Gives 0 to max_length bytes. About half come from the table of separators, quotes, NUL and
// non-ASCII bytes, so that parsing branches are hit far more often than with evenly spread bytes.
std::string RandomBytes(std::mt19937& rng, size_t max_length) {
  static constexpr char kInteresting[] = {'"', '\\', ',', '\r', '\n', '\0', '|', '\'', ' ', 'a', '\xC3', '\xFF'};
  std::string out(rng() % (max_length + 1), '\0');
  for (char& c : out) c = rng() % 2 ? kInteresting[rng() % sizeof kInteresting] : char(rng());
  return out;
}

TEST(MalformedText, ParsingAndConversionSurviveArbitraryBytes) {
  // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomBytes(rng, 40);
    const String s(bytes);
    for (unsigned options = 0; options < 128; options += 1 + rng() % 16) {
      const Array<String> tokens = s.Split(",;", SplitOptions(options));
      const Array<String> wide_tokens = s.SplitW(L",;", SplitOptions(options));
      // Even if every byte were a separator, n bytes give at most n + 1 tokens.
      EXPECT_LE(tokens.Count(), int32_t(bytes.size()) + 1);
      EXPECT_LE(wide_tokens.Count(), int32_t(bytes.size()) + 1);
    }
    for (unsigned options = 0; options < 8; ++options) {
      // Runs from -5 to 44, so it falls before the start and past the end of the text, which has
      // at most 40 bytes.
      const int32_t start = int32_t(rng() % 50) - 5;
      const int32_t at = s.Find("\"a", start, FindOptions(options));
      EXPECT_LT(at, int32_t(bytes.size()));
      EXPECT_LT(s.FindAnyOfW(L"\"\\", start, FindOptions(options)), s.WideLength());
    }
    String token_source = s, inner;
    token_source.TakeQuotedToken(int32_t(rng() % 45) - 2, '"', inner);
    token_source.TakeQuotedTokenW(int32_t(rng() % 25) - 2, L'"', inner);
    token_source.TrimW();
    token_source.Trim();

    std::wstring wide;
    for (int cp : {kCodePageUtf8, kCodePageUtf16, kCodePageUtf16BE, kCodePageWestern, kCodePageAnsi, 932}) {
      // The same string is reused for each code page, so a failed conversion must also clear what
      // an earlier one left.
      if (!CodePageToWide(bytes, cp, wide)) {
        EXPECT_TRUE(wide.empty());
      }
    }
    FromNarrowPath(bytes);
    std::string narrow;
    if (!WideToCodePage(s.WView(), kCodePageUtf8, narrow)) {
      EXPECT_TRUE(narrow.empty());
    }
    ToNarrowPath(s.WView(), kCodePageWestern);

    MemoryStream stream{String(bytes)};
    String out;
    while (stream.ReadString(out) || !stream.AtEnd()) {
    }
    stream.SeekFromStart(0);
    // Ends only if each read moves forward, even over an odd last byte that makes no whole UTF-16
    // unit.
    while (stream.ReadStringW(out) || !stream.AtEnd()) {
    }
  }
}

}  // namespace
}  // namespace qx
