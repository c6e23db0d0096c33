/*
 * Pins down when an incoming file may take the place of one on disk. Each row pairs facts about
 * the record with facts about the existing file, and one parameterized test compares the write
 * flag, the removal entry flag and the exact log text. The three tables follow the ways a decision
 * is reached: by overwrite mode, by date alone, and by version together with date. A last table
 * checks NeededFacts, which sees only kind and flags and says which facts about the existing file
 * the decision will read.
 */
#include "engine/replacement_decision.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

// An hour of -1, the default, marks a date stored without a time of day. Year, month and day of
// zero stand for no date at all.
tformat::StoredDate D(int y, int mo, int d, int h = -1, int mi = 0, int s = 0) { return {y, mo, d, h, mi, s}; }

const tformat::StoredDate kOld = D(2019, 1, 1, 12, 0, 0);
const tformat::StoredDate kNew = D(2021, 6, 1, 12, 0, 0);

// The default date is kNew while Existing defaults to kOld, so the record is the newer side unless
// a row says otherwise. A row that wants the opposite must pass both dates, as the 0x10 row with a
// newer existing file does.
RecordFacts Record(uint32_t kind, uint32_t flags = 0, std::string version = {}, tformat::StoredDate date = kNew) {
  RecordFacts r;
  r.kind = kind;
  r.flags = flags;
  r.version = std::move(version);
  r.date = date;
  // Only these kinds can lead to a removal entry when the existing file is kept. That is why the
  // 0x0C rows differ: kind 0 expects the entry, kind 6 does not.
  r.removable = kind == 0 || kind == 5 || kind >= 9;
  return r;
}

ExistingFile Existing(std::optional<tformat::StoredDate> date = kOld, std::string version = {}) {
  ExistingFile e;
  e.exists = true;
  e.date = date;
  e.version = std::move(version);
  return e;
}

const ExistingFile kMissing{};

// In these tables removal_entry is true only where write is false: it marks a file that was left
// in place but still gets its removal entry.
struct DecisionCase {
  const char* what;
  RecordFacts record;
  ExistingFile existing;
  bool write;
  bool removal_entry;
  std::wstring log;  // after the destination "D"
};

class DecideReplacementTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecideReplacementTest, DecidesAndLogs) {
  const DecisionCase& c = GetParam();
  const ReplacementDecision d = DecideReplacement(c.record, c.existing, L"D");
  EXPECT_EQ(d.write, c.write) << c.what;
  EXPECT_EQ(d.removal_entry, c.removal_entry) << c.what;
  // An empty log in a row means that nothing is logged, not even the destination. Otherwise the
  // destination comes first, so " is up to date.\r\n" is compared as "D is up to date.\r\n".
  EXPECT_EQ(d.log, c.log.empty() ? L"" : L"D" + c.log) << c.what;
}

// The date test of mode 0x10 blocks a write only if both dates are known and the existing one is
// later. With an unreadable or absent date on either side the file is written. Modes 0x04 and 0x14
// refuse without a log line, while 0x08 and 0x0C give the reason for their refusal.
INSTANTIATE_TEST_SUITE_P(
    OverwriteModes, DecideReplacementTest,
    ::testing::Values(
        DecisionCase{"normal mode writes over anything", Record(0), Existing(kNew), true, false, L""},
        DecisionCase{"mode 0x18 is normal", Record(0, 0x18), Existing(), true, false, L""},
        DecisionCase{"mode 0x04 never installs, silently", Record(0, 0x04), kMissing, false, false, L""},
        DecisionCase{"mode 0x14 never installs, silently", Record(0, 0x14), Existing(), false, false, L""},
        DecisionCase{"0x08 without a file", Record(0, 0x08), kMissing, false, false,
                     L" was not installed because it does not already exist.\r\n"},
        DecisionCase{"0x08 over a file", Record(0, 0x08), Existing(), true, false, L""},
        DecisionCase{"0x0C keeps an existing file and its removal entry", Record(0, 0x0C), Existing(), false, true,
                     L" was not installed because it already exists.\r\n"},
        DecisionCase{"0x0C of a non-removable kind", Record(6, 0x0C), Existing(), false, false,
                     L" was not installed because it already exists.\r\n"},
        DecisionCase{"0x0C without a file", Record(0, 0x0C), kMissing, true, false, L""},
        DecisionCase{"0x10 with a newer existing file", Record(0, 0x10, "", kOld), Existing(kNew), false, true,
                     L" was not installed because the existing file is newer.\r\n"},
        DecisionCase{"0x10 with an older existing file", Record(0, 0x10), Existing(kOld), true, false, L""},
        DecisionCase{"0x10 with an unreadable date", Record(0, 0x10), Existing(std::nullopt), true, false, L""},
        DecisionCase{"0x10 and an undated record", Record(0, 0x10, "", D(0, 0, 0)), Existing(kNew), true, false,
                     L""}));

// Kinds 1 and 4 go by date alone, and a lead of one second does not count as newer: 12:00:01
// against 12:00:00 is up to date. A date that cannot be compared leads to replacement, so a record
// dated 2019/01/01 without a time replaces a file from 2021.
INSTANTIATE_TEST_SUITE_P(
    SharedAndFonts, DecideReplacementTest,
    ::testing::Values(
        DecisionCase{"kind 1 without a file", Record(1), kMissing, true, false, L""},
        DecisionCase{"kind 1 newer record", Record(1), Existing(kOld), true, false,
                     L" is out of date and will be replaced.\r\n"},
        DecisionCase{"kind 1 one second apart is up to date", Record(1, 0, "", D(2021, 6, 1, 12, 0, 1)),
                     Existing(D(2021, 6, 1, 12, 0, 0)), false, false, L" is up to date.\r\n"},
        DecisionCase{"kind 4 older record", Record(4, 0, "", kOld), Existing(kNew), false, false,
                     L" is up to date.\r\n"},
        DecisionCase{"kind 1 record without time is replaced", Record(1, 0, "", D(2019, 1, 1)), Existing(kNew),
                     true, false, L" is out of date and will be replaced.\r\n"},
        DecisionCase{"kind 1 unreadable existing date is replaced", Record(1), Existing(std::nullopt), true, false,
                     L" is out of date and will be replaced.\r\n"}));

// Where both sides have a version and a date, both must be newer. The version is judged first:
// 1.2.0 against 1.2.0 stops the write although the record's date is later. If one of the two
// cannot be compared, the other decides alone, and if neither can, the file is replaced. Flag 0x20
// takes away the removal entry even though Record marks kind 9 as removable.
INSTANTIATE_TEST_SUITE_P(
    VersionAndDate, DecideReplacementTest,
    ::testing::Values(
        DecisionCase{"kind 9 equal version is not newer, keeps its removal entry", Record(9, 0, "1.2.0"),
                     Existing(kOld, "1.2.0"), false, true,
                     L" was not installed because its version (1.2.0) is not newer than 1.2.0\r\n"},
        DecisionCase{"kind 9 permanent has no removal entry", Record(9, 0x20, "1.0"), Existing(kOld, "2.0"), false,
                     false, L" was not installed because its version (1.0) is not newer than 2.0\r\n"},
        DecisionCase{"kind 6 newer version but older date", Record(6, 0, "2.0", kOld), Existing(kNew, "1.0"), false,
                     false,
                     L" was not installed because its date (2019/01/01 12:00:00) is not newer than "
                     L"2021/06/01 12:00:00.\r\n"},
        DecisionCase{"kind 7 newer version and date", Record(7, 0, "2.0"), Existing(kOld, "1.0"), true, false,
                     L" needs replacement because its version (2.0) is newer than 1.0 and its date "
                     L"(2021/06/01 12:00:00) is newer than 2019/01/01 12:00:00\r\n"},
        DecisionCase{"kind 8 no version resource, newer date", Record(8, 0, "2.0"), Existing(kOld), true, false,
                     L" needs replacement because its date (2021/06/01 12:00:00) is newer than "
                     L"2019/01/01 12:00:00\r\n"},
        DecisionCase{"kind 9 version only", Record(9, 0, "3"), Existing(std::nullopt, "2"), true, false,
                     L" needs replacement because its version (3) is newer than 2\r\n"},
        DecisionCase{"kind 9 nothing to compare", Record(9), Existing(std::nullopt), true, false,
                     L" is out of date and will be replaced.\r\n"},
        DecisionCase{"kind 9 one second apart is not newer", Record(9, 0, "", D(2021, 6, 1, 12, 0, 1)),
                     Existing(D(2021, 6, 1, 12, 0, 0)), false, true,
                     L" was not installed because its date (2021/06/01 12:00:01) is not newer than "
                     L"2021/06/01 12:00:00.\r\n"},
        DecisionCase{"kind 6 without a file", Record(6, 0, "1.0"), kMissing, true, false, L""}));

// The tested flag follows the kind, not what was found: kind 1 sets it with no file present, and
// kind 9 sets it when the file's date is unreadable.
TEST(DecideReplacement, ExistenceTestRunsOnlyForTestedKinds) {
  EXPECT_FALSE(DecideReplacement(Record(0), Existing(), L"D").tested);
  EXPECT_TRUE(DecideReplacement(Record(9), Existing(std::nullopt), L"D").tested);
  EXPECT_TRUE(DecideReplacement(Record(1), kMissing, L"D").tested);
}

// The three flags build on each other in this table: a version is asked for only along with a
// date, and a date only along with existence.
struct NeededCase {
  const char* what;
  uint32_t kind;
  uint32_t flags;
  bool existence, date, version;
};

class NeededFactsTest : public ::testing::TestWithParam<NeededCase> {};

TEST_P(NeededFactsTest, AsksOnlyWhatTheDecisionUses) {
  const NeededCase& c = GetParam();
  const ExistingFacts f = NeededFacts(c.kind, c.flags);
  EXPECT_EQ(f.existence, c.existence) << c.what;
  EXPECT_EQ(f.date, c.date) << c.what;
  EXPECT_EQ(f.version, c.version) << c.what;
}

// Mode bits matter only for some kinds. Kind 0 with 0x14 asks nothing because its answer is fixed,
// whereas kind 4 with 0x18 and kind 9 with 0x1C ask the same as they would without a mode.
INSTANTIATE_TEST_SUITE_P(
    Table, NeededFactsTest,
    ::testing::Values(NeededCase{"product file, normal mode", 0, 0, false, false, false},
                      NeededCase{"product file, never", 0, 0x14, false, false, false},
                      NeededCase{"only over an existing file", 0, 0x08, true, false, false},
                      NeededCase{"only where none exists", 12, 0x0C, true, false, false},
                      NeededCase{"not over a newer file", 5, 0x10, true, true, false},
                      NeededCase{"shared file", 1, 0, true, true, false},
                      NeededCase{"font", 4, 0x18, true, true, false},
                      NeededCase{"system file", 6, 0, true, true, true},
                      NeededCase{"newer-only file", 9, 0x1C, true, true, true},
                      NeededCase{"a value that names no kind", 3, 0, false, false, false}));

}  // namespace
}  // namespace tess
