// The conditional deletion rules: which files their conditions select, and
// which rules a pass applies in each mode and keeps for a later run.
#include "uninstall/conditional_deletion.h"

#include "corelib/file_ops.h"
#include "corelib/handles.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/run_state.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

// SystemTimeToFileTime does no time zone conversion, so the fields are taken as UTC. Seconds and
// milliseconds stay zero from the initializer, which makes 14:30 exactly 14:30:00 and lets a case
// compare to the second.
FILETIME FileTimeOf(int year, int month, int day, int hour, int minute) {
  SYSTEMTIME s{};
  s.wYear = WORD(year);
  s.wMonth = WORD(month);
  s.wDay = WORD(day);
  s.wHour = WORD(hour);
  s.wMinute = WORD(minute);
  FILETIME f{};
  SystemTimeToFileTime(&s, &f);
  return f;
}

// The one file has 1000 bytes and the time 2024-03-15 14:30:00, and the values lie on or just
// beside these limits. Condition 2 holds for the file's own day and fails for the 16th, a lower
// bound; condition 3 holds for the same day and fails for the 14th, an upper bound. Likewise 5
// fails once 1001 bytes are asked for and 6 once only 999 are allowed. The value "-1" for
// condition 6 must fail: read as an unsigned number it would be a huge limit that any file meets.
TEST(DeletionConditionTest, DatesAndSizesSelectTheFiles) {
  const FileFacts file{1000, FileTimeOf(2024, 3, 15, 14, 30)};
  const struct {
    int condition;
    const char* value;
    ConditionResult result;
  } cases[] = {
      {0, "", ConditionResult::kHolds},
      {1, "2024-03-15", ConditionResult::kHolds},  // a date alone: the whole day
      {1, "2024-03-16", ConditionResult::kFails},
      {1, "2024-03-15 14:30:00", ConditionResult::kHolds},
      {1, "2024-03-15 14:31:00", ConditionResult::kFails},  // with a time: to the second
      {2, "2024-03-15", ConditionResult::kHolds},
      {2, "2024-03-16", ConditionResult::kFails},
      {3, "2024-03-15", ConditionResult::kHolds},
      {3, "2024-03-14", ConditionResult::kFails},
      {2, "not a date", ConditionResult::kBadDate},
      {4, "1000", ConditionResult::kHolds},
      {4, "999", ConditionResult::kFails},
      {5, "1000", ConditionResult::kHolds},
      {5, "1001", ConditionResult::kFails},
      {6, "1000", ConditionResult::kHolds},
      {6, "999", ConditionResult::kFails},
      {6, "-1", ConditionResult::kFails},
      {7, "", ConditionResult::kHolds},    // unknown codes always hold
      {-3, "", ConditionResult::kHolds},
  };
  for (const auto& c : cases) {
    // The rule stores its condition in an unsigned byte, so -3 goes in as 253. The double cast
    // spells out that wrap, which a braced initializer would otherwise reject as narrowing.
    const tformat::FileDeletion rule{"x", uint8_t(int8_t(c.condition)), c.value, 8};
    EXPECT_EQ(TestDeletionCondition(rule, file), c.result) << c.condition << " " << c.value;
  }
}

// The prefix's pending restart operations, put back after the test: a rule
// for the next restart adds to them.
class PendingOperationsKept {
 public:
  // The value is read twice, first without a buffer to learn its size, then into saved_. It is
  // kept as raw bytes because a REG_MULTI_SZ holds several strings with null characters between
  // them, and a string copy would end at the first.
  PendingOperationsKept() {
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key_.put());
    DWORD size = 0;
    if (key_ && RegQueryValueExW(key_.get(), kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.resize(size);
      had_ = RegQueryValueExW(key_.get(), kValue, nullptr, nullptr, saved_.data(), &size) == ERROR_SUCCESS;
    }
  }
  // Without an opened key nothing was read, so nothing is written. Where the value did not exist
  // before, it is deleted again rather than written back empty.
  ~PendingOperationsKept() {
    if (!key_) return;
    if (had_) RegSetValueExW(key_.get(), kValue, 0, REG_MULTI_SZ, saved_.data(), DWORD(saved_.size()));
    else RegDeleteValueW(key_.get(), kValue);
  }

 private:
  static constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  qx::UniqueRegKey key_;
  std::vector<BYTE> saved_;
  // Tells a value that was absent from one that was there but empty; saved_ has no bytes in either
  // case.
  bool had_ = false;
};

// Each test gets its own folder, which also serves as the installation folder. pending_ is a
// member, so it reads the registry before SetUp runs and restores it after TearDown, outside
// everything the test does.
class DeletionPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qx::TempFolder() + L"tess-cdel-" + std::to_wstring(GetCurrentProcessId());
    // A folder left by an earlier run that had the same process id would bring in files the rules
    // could match.
    qx::DeleteFolderTree(dir_, 0);
    ASSERT_TRUE(qx::CreateFolderChain(dir_));
    Folders().install_dir = dir_;
    // The pass rewrites the rule list in the shared configuration, so TearDown needs this copy to
    // put it back.
    saved_ = Config().FileDeletions;
  }
  void TearDown() override {
    MutableConfig().FileDeletions = saved_;
    qx::DeleteFolderTree(dir_, 0);
  }
  // The file has exactly `size` bytes, which the size conditions depend on. The write is checked
  // with EXPECT because gtest's ASSERT macros only work in functions that return void.
  std::wstring Put(const wchar_t* name, size_t size) {
    const std::wstring path = qx::JoinPath(dir_, name);
    EXPECT_EQ(qx::WriteWholeFile(path, std::string(size, 'x')), 0);
    return path;
  }

  PendingOperationsKept pending_;
  std::wstring dir_;
  std::vector<tformat::FileDeletion> saved_;
};

TEST_F(DeletionPassTest, EachModeAppliesItsOwnRulesAndUninstallationKeepsWhatIsPending) {
  const std::wstring install_only = Put(L"a.inst", 10);
  const std::wstring uninstall_only = Put(L"b.unin", 10);
  const std::wstring small = Put(L"c.size", 5);
  const std::wstring big = Put(L"d.size", 50);
  const std::wstring at_restart = Put(L"e.boot", 1);
  const std::wstring outside = Put(L"f.out", 1);
  // The last number of each rule holds its flags: the rule with 4 waits for the pass called with
  // true, those with 8 belong to the pass called with false, and 1 puts the deletion off to the
  // restart. For "*.size", 5 bytes are within the limit of 10 and 50 are not, so c.size goes and
  // d.size stays.
  MutableConfig().FileDeletions = {
      {"*.inst", 0, "", 4},
      {"%InstallDir%\\*.unin", 0, "", 8},
      {"*.size", 6, "10", 8},  // at most 10 bytes
      {"*.boot", 0, "", 1 | 8},  // only at the next restart
      {"*.out", 0, "", 8},       // outside the scope check below
  };
  const bool deferred = ConditionalDeletionPass(false, [](std::wstring_view path) {
    return !path.ends_with(L".out");
  });
  EXPECT_TRUE(qx::FileExists(install_only));
  EXPECT_FALSE(qx::FileExists(uninstall_only));
  EXPECT_FALSE(qx::FileExists(small));
  EXPECT_TRUE(qx::FileExists(big));
  EXPECT_TRUE(qx::FileExists(at_restart));  // registered, still there now
  EXPECT_TRUE(qx::FileExists(outside));
  EXPECT_TRUE(deferred);
  // Applied rules are gone; the installation's rule and the one that matched
  // nothing in scope are written back.
  std::vector<std::string> left;
  // "*.size" is not among the rules left although d.size still exists: one deleted match is enough
  // to use a rule up. "*.boot" is gone too, since its file is already registered for the restart.
  for (const tformat::FileDeletion& rule : Config().FileDeletions) left.push_back(rule.Path);
  EXPECT_EQ(left, (std::vector<std::string>{"*.inst", "*.out"}));

  // Cleared so that the check at the end sees only what the second pass does. That pass finds
  // "*.inst" because the first one wrote it back, and it defers nothing, so it returns false.
  CurrentRun().restart_needed = false;
  EXPECT_FALSE(ConditionalDeletionPass(true));
  EXPECT_FALSE(qx::FileExists(install_only));
  EXPECT_FALSE(CurrentRun().restart_needed);
}

}  // namespace
}  // namespace tess
