/*
 * Checks that a configuration comes back from its stream as it was written, and that the writer
 * refuses values the stream cannot carry. The round trip compares through ListConfigFields, so a
 * value absent from that list could change unnoticed. The ConfigFields tests therefore check the
 * list itself: that it covers the field numbers, leaves out absent groups and shows single
 * changes.
 */
#include <gtest/gtest.h>

#include <set>

#include "config_sample.h"
#include "format/config_fields.h"
#include "format/config_reader.h"
#include "format/config_writer.h"

namespace tformat {
namespace {

using testing::FullConfig;
using testing::Stream;

void ExpectSameFields(const InstallerConfig& expected, const InstallerConfig& actual) {
  const auto a = ListConfigFields(expected);
  const auto b = ListConfigFields(actual);
  // The fatal check leaves this helper before the loop could index past the end of the shorter
  // list; the calling test carries on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], b[i]) << "field " << a[i].number << " " << a[i].name << ": " << a[i].text
                          << " became " << b[i].text;
  }
}

struct Variant {
  const char* name;
  uint32_t clearLow;  // ProductFlagsLow bits turned off
  // Passed on as applyAdjustments. The expected fields are the same either way, so FullConfig must
  // hold only values that the adjustments leave alone.
  bool adjust;
};

class ConfigRoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(ConfigRoundTrip, EveryStoredFieldReadsBackAsWritten) {
  InstallerConfig written = FullConfig();
  // The values of a switched-off group stay set in this object, yet the comparison holds because
  // ListConfigFields leaves such a group out on both sides.
  written.ProductFlagsLow &= ~GetParam().clearLow;
  const auto stream = Stream(written);
  InstallerConfig read;
  ConfigReadOptions options;
  options.applyAdjustments = GetParam().adjust;
  ASSERT_EQ(ReadConfiguration(stream, read, options), 0);
  ExpectSameFields(written, read);
  EXPECT_TRUE(read.Shortcuts[0].FromConfiguration);
}

// Covers both conditional groups, neither, and each alone. The bits given are the ones cleared, so
// PrerequisiteOnly clears kLowUninstallSupport.
INSTANTIATE_TEST_SUITE_P(
    Variants, ConfigRoundTrip,
    ::testing::Values(Variant{"ConditionalOn", 0, false}, Variant{"ConditionalOnAdjusted", 0, true},
                      Variant{"ConditionalOff", tformat::kLowPrerequisite | tformat::kLowUninstallSupport, false},
                      Variant{"PrerequisiteOnly", tformat::kLowUninstallSupport, false},
                      Variant{"UninstallerIconOnly", tformat::kLowPrerequisite, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFields, FullConfigListsEveryFieldNumber) {
  std::set<int> numbers;
  for (const auto& f : ListConfigFields(FullConfig())) numbers.insert(f.number);
  for (int n = 1; n <= 83; ++n) EXPECT_TRUE(numbers.count(n)) << n;
  // With 1 to 83 all found above, a size of 83 rules out numbers outside that range. The set folds
  // together entries that share a number.
  EXPECT_EQ(numbers.size(), 83u);
}

TEST(ConfigFields, AbsentGroupsAreNotListed) {
  InstallerConfig c = FullConfig();
  c.ProductFlagsLow &= ~(tformat::kLowPrerequisite | tformat::kLowUninstallSupport);
  c.CopyrightPos = 0;
  c.BackgroundBitmap.clear();
  std::set<std::string> names;
  for (const auto& f : ListConfigFields(c)) names.insert(f.name);
  for (const char* absent : {"PrerequisiteKey", "UninstallerIcon", "CopyrightText", "BitmapTPI"}) {
    EXPECT_FALSE(names.count(absent)) << absent;
  }
}

TEST(ConfigFields, ListsDistinguishEveryValue) {
  // A list printed per value catches a changed value in any field.
  const auto base = ListConfigFields(FullConfig());
  InstallerConfig c = FullConfig();
  c.StringTable.Set(2, 1, u"changed");
  c.Shortcuts[1].NoRemoval = 0;
  const auto changed = ListConfigFields(c);
  ASSERT_EQ(base.size(), changed.size());
  int differences = 0;
  // Each unequal pair adds 1, so one changed text and one changed shortcut flag must give exactly
  // 2. A change that showed up in several entries would fail too.
  for (size_t i = 0; i < base.size(); ++i) differences += base[i] != changed[i];
  EXPECT_EQ(differences, 2);
}

TEST(ConfigWriter, RefusesWhatTheStreamCannotCarry) {
  struct Case {
    const char* what;
    void (*mutate)(InstallerConfig&);
    int field;
  };
  // Each case breaks one rule and names the field that must be reported. Some values would fit but
  // read back wrongly: a NUL inside a Z8 text would end it early, and a path equal to
  // kFileDeletionEnd would end the deletion list.
  const Case cases[] = {
      {"StatusDelay", [](InstallerConfig& c) { c.StatusDelay = 10000; }, 7},
      {"BitmapSize", [](InstallerConfig& c) { c.BitmapSize = 101; }, 23},
      {"licences", [](InstallerConfig& c) { c.LicenseTexts.resize(21); }, 26},
      {"NUL in Z8", [](InstallerConfig& c) { c.UninstallerName = std::string("a\0", 2); }, 29},
      {"P1 length", [](InstallerConfig& c) { c.NoDowngradeBelow = std::string(256, '1'); }, 64},
      {"terminator", [](InstallerConfig& c) { c.FileDeletions[1].Path = kFileDeletionEnd; }, 71},
      {"associations", [](InstallerConfig& c) { c.FileAssociations.resize(1001); }, 72},
      {"auto close", [](InstallerConfig& c) { c.AutoCloseRules.resize(1001); }, 78},
      {"no language", [](InstallerConfig& c) { c.LanguageNames.clear(); c.StringTable = TextTable::FromRows({{}}); }, 79},
      {"no strings", [](InstallerConfig& c) { c.StringTable.Clear(); }, 80},
      {"short row", [](InstallerConfig& c) {
         auto rows = c.StringTable.ToRows();
         // Leaves row 1 with one text while the sample has two languages.
         rows[1].pop_back();
         c.StringTable = TextTable::FromRows(rows);
       }, 82},
  };
  for (const auto& tc : cases) {
    InstallerConfig c = FullConfig();
    tc.mutate(c);
    // Starts with two bytes in the output to show that a refused write adds nothing to it.
    std::vector<uint8_t> out = {1, 2};
    const auto result = WriteConfiguration(c, out);
    EXPECT_FALSE(result.ok) << tc.what;
    EXPECT_EQ(result.field, tc.field) << tc.what << ": " << result.name << " " << result.reason;
    EXPECT_EQ(out.size(), 2u) << tc.what;
  }
}

}  // namespace
}  // namespace tformat
