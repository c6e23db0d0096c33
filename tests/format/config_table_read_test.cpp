#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "config_sample.h"
#include "format/checksum.h"
#include "format/config_reader.h"
#include "format/corruption.h"

namespace tformat {
namespace {

using testing::FullConfig;
using testing::MinimalConfig;
using testing::Stream;
using Rows = std::vector<std::vector<std::u16string>>;

std::shared_ptr<const std::vector<uint8_t>> Shared(const InstallerConfig& c) {
  return std::make_shared<const std::vector<uint8_t>>(Stream(c));
}

// The field before the table shifts it to every alignment: texts that start
// at odd offsets read the same.
TEST(ConfigTableRead, TextsReadBackAtEveryAlignment) {
  for (const char* before : {"", "a", "ab", "abc"}) {
    InstallerConfig c = FullConfig();
    c.AutoCloseRules[0].ProgramName = before;
    c.StringTable = TextTable::FromRows({{u"one", u""}, {u"\u4e2d\u00e9 z", u"x"}});
    InstallerConfig read;
    ConfigReadOptions stored;
    stored.applyAdjustments = false;
    ASSERT_EQ(ReadConfiguration(Shared(c), read, stored), 0);
    EXPECT_EQ(read.StringTable.ToRows(), c.StringTable.ToRows()) << before;
  }
}

TEST(ConfigTableRead, TextsOutliveTheCallersStream) {
  InstallerConfig read;
  {
    auto stream = Shared(FullConfig());
    ASSERT_EQ(ReadConfiguration(stream, read), 0);
  }
  {
    const std::vector<uint8_t> copy = Stream(FullConfig());
    InstallerConfig fromSpan;
    ASSERT_EQ(ReadConfiguration(std::span<const uint8_t>(copy), fromSpan), 0);
    read = fromSpan;
  }
  EXPECT_EQ(read.StringTable.Text(1, 1), u"Zeile\r\nUmbruch");
}

TEST(ConfigTableRead, LineBreaksAreFixedOnlyWithAdjustments) {
  struct Case {
    std::u16string stored;
    std::u16string adjusted;
  };
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\n\rb\n\r", u"a\r\nb\r\n"},   // pairs swapped in place
      {u"a\nb\rc", u"a\r\nb\r\nc"},      // lone breaks rebuild the text
      {u"\n", u"\r\n"},
  };
  for (const auto& tc : cases) {
    InstallerConfig c = MinimalConfig();
    c.StringTable = TextTable::FromRows({{tc.stored}});
    for (bool adjust : {false, true}) {
      InstallerConfig read;
      ConfigReadOptions options;
      options.applyAdjustments = adjust;
      ASSERT_EQ(ReadConfiguration(Shared(c), read, options), 0);
      EXPECT_EQ(read.StringTable.Text(0, 0), adjust ? tc.adjusted : tc.stored) << adjust;
    }
  }
}

// A stream cut inside the table's last text keeps what was there.
TEST(ConfigTableRead, CutLastTextKeepsWhatWasRead) {
  struct Case {
    size_t cut;  // bytes removed from the end (the end marker is 4)
    std::u16string last;
  };
  const Case cases[] = {
      {6, u"a\r\nbc"},   // just the terminator gone
      {7, u"a\r\nbc"},   // an odd last byte reads as a unit
      {8, u"a\r\nb"},
      {12, u"a\r\n"},    // a lone CR, fixed
      {13, u"a\r\n"},    // the same from an odd last byte
  };
  InstallerConfig c = MinimalConfig();
  c.StringTable = TextTable::FromRows({{u"first"}, {u"a\r\nbc"}});
  const std::vector<uint8_t> whole = Stream(c);
  for (const auto& tc : cases) {
    InstallerConfig read;
    const std::span<const uint8_t> cut(whole.data(), whole.size() - tc.cut);
    EXPECT_EQ(ReadConfiguration(cut, read), kEndMarker) << tc.cut;
    EXPECT_EQ(read.StringTable.ToRows(), (Rows{{u"first"}, {tc.last}})) << tc.cut;
  }
}

// The checksum summed while inflating stands for the stream's own.
TEST(ConfigTableRead, PrecomputedStreamChecksumIsWhatIsCompared) {
  const auto stream = Shared(FullConfig());
  const uint32_t actual = ConfigChecksum(stream->data(), stream->size());
  struct Case {
    std::optional<uint32_t> expected;
    std::optional<uint32_t> precomputed;
    int code;
  };
  const Case cases[] = {
      {actual, std::nullopt, 0},
      {actual + 1, std::nullopt, kConfigChecksum},
      {actual, actual, 0},
      {actual, actual + 1, kConfigChecksum},  // not summed again
      {actual + 1, actual + 1, 0},
      {std::nullopt, actual + 1, 0},           // nothing to compare with
  };
  for (const auto& tc : cases) {
    InstallerConfig read;
    ConfigReadOptions options;
    options.expectedChecksum = tc.expected;
    options.streamChecksum = tc.precomputed;
    EXPECT_EQ(ReadConfiguration(stream, read, options), tc.code)
        << tc.expected.value_or(0) << " " << tc.precomputed.value_or(0);
  }
}

}  // namespace
}  // namespace tformat
