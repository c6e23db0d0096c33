/*
 * Tests the pruning of file operations that Windows carries out at its next start, kept as a flat
 * list of source and destination pairs in which an empty destination means a deletion. The table
 * tests work on lists in memory and compare what is left, which files are to be deleted now, and
 * the log. The fixture at the end goes through the real registry value instead. It therefore needs
 * write access to the machine's hive, and it saves the list before a test and puts it back
 * afterwards.
 */
#include "run/restart_operations.h"

#include <gtest/gtest.h>

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/whole_file.h"
#include "corelib/handles.h"
#include "corelib/win.h"

namespace tess {
namespace {

PathSet Installed(std::initializer_list<const wchar_t*> paths) {
  PathSet set;
  for (const wchar_t* p : paths) set.insert(p);
  return set;
}

// The list deleted_now receives the sources of pruned moves: with the move gone, nothing else
// would take away the temporary file. A pruned deletion adds nothing to it, so the installed file
// stays.
struct PruneCase {
  const char* what;
  std::vector<std::wstring> pending;
  std::vector<std::wstring> left;
  std::vector<std::wstring> deleted_now;
  std::wstring log;
};

class PrunePendingListTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PrunePendingListTest, RemovesOnlyOperationsOnInstalledPaths) {
  const PruneCase& c = GetParam();
  std::vector<std::wstring> pending = c.pending;
  std::vector<std::wstring> deleted;
  std::wstring log;
  const bool removed = PrunePendingList(pending, Installed({L"c:\\app\\a.dll", L"c:\\app\\b.exe"}), false, deleted, log);
  EXPECT_EQ(pending, c.left) << c.what;
  // A list of odd length is completed with an empty destination, so the old length is rounded up
  // to even before comparing. One entry counts as two, and with none left 0 < 2 expects true. Four
  // entries that all stay give 4 < 4, so false.
  EXPECT_EQ(removed, c.left.size() < c.pending.size() + (c.pending.size() % 2)) << c.what;
  EXPECT_EQ(deleted, c.deleted_now) << c.what;
  EXPECT_EQ(log, c.log) << c.what;
}

// A move is matched by its destination and a deletion by its source. The log opens with a line
// break even when no operation is removed, as the unrelated operations show.
INSTANTIATE_TEST_SUITE_P(
    Table, PrunePendingListTest,
    ::testing::Values(
        PruneCase{"a move with replace mark and system prefix, other case",
                  {L"\\??\\C:\\App\\QXT1.tmp", L"!\\??\\C:\\APP\\A.DLL"},
                  {},
                  {L"c:\\app\\qxt1.tmp"},
                  L"\r\nFile \"c:\\app\\a.dll\" was removed from the list of pending moves.\r\n"},
        PruneCase{"a deletion of an installed file",
                  {L"\\??\\c:\\app\\b.exe", L""},
                  {},
                  {},
                  L"\r\nFile \"c:\\app\\b.exe\" was removed from the list of pending deletions.\r\n"},
        PruneCase{"unrelated operations stay",
                  {L"\\??\\c:\\other\\x", L"", L"\\??\\c:\\t.tmp", L"!\\??\\c:\\other\\y"},
                  {L"\\??\\c:\\other\\x", L"", L"\\??\\c:\\t.tmp", L"!\\??\\c:\\other\\y"},
                  {},
                  L"\r\n"},
        PruneCase{"two operations for one file are both removed",
                  {L"\\??\\c:\\app\\a.dll", L"", L"\\??\\c:\\keep", L"", L"\\??\\c:\\n.tmp", L"!\\??\\c:\\app\\a.dll"},
                  {L"\\??\\c:\\keep", L""},
                  {L"c:\\n.tmp"},
                  L"\r\nFile \"c:\\app\\a.dll\" was removed from the list of pending deletions.\r\n"
                  L"File \"c:\\app\\a.dll\" was removed from the list of pending moves.\r\n"},
        PruneCase{"an empty pair goes silently", {L"", L""}, {}, {}, L"\r\n"},
        PruneCase{"an odd list gets an empty destination", {L"\\??\\c:\\app\\b.exe"}, {}, {},
                  L"\r\nFile \"c:\\app\\b.exe\" was removed from the list of pending deletions.\r\n"}));

TEST(PrunePendingList, QuietLogsNothingAndEmptyListDoesNothing) {
  std::vector<std::wstring> pending = {L"\\??\\c:\\app\\b.exe", L""};
  std::vector<std::wstring> deleted;
  std::wstring log;
  EXPECT_TRUE(PrunePendingList(pending, Installed({L"c:\\app\\b.exe"}), true, deleted, log));
  EXPECT_TRUE(log.empty());
  std::vector<std::wstring> empty;
  // An empty list returns before the opening line break is logged, although quiet is false here.
  EXPECT_FALSE(PrunePendingList(empty, Installed({}), false, deleted, log));
  EXPECT_TRUE(log.empty());
}

TEST(StripPendingPrefix, DropsMarksAndLowersCase) {
  EXPECT_EQ(StripPendingPrefix(L"!\\??\\C:\\Dir\\File.TXT"), L"c:\\dir\\file.txt");
  EXPECT_EQ(StripPendingPrefix(L"\\??\\UNC\\x"), L"unc\\x");
  EXPECT_EQ(StripPendingPrefix(L""), L"");
  // Lower case reaches beyond ASCII: the capital E with an acute accent must become its small
  // form, or such a path would miss its entry.
  EXPECT_EQ(PathKey(L"C:\\Dir\\\u00C9t\u00E9.txt"), L"c:\\dir\\\u00E9t\u00E9.txt");
}

// The system's list itself: what a delayed move leaves there is pruned for an
// installed path, and other entries survive.
class PendingOperationsTest : public ::testing::Test {
 protected:
  static constexpr wchar_t kKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

  void SetUp() override {
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key_.put()), ERROR_SUCCESS);
    // This must come before a test's first Write, since TearDown can only restore what was read
    // here.
    saved_ = Read();
  }
  void TearDown() override { Write(saved_); }

  std::vector<std::wstring> Read() const {
    DWORD size = 0;
    DWORD type = 0;
    // The first call asks only for the size, which is in bytes, hence the division by two below. A
    // value that does not exist reads as an empty list.
    if (RegQueryValueExW(key_.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &size)) return {};
    std::wstring data(size / 2, L'\0');
    RegQueryValueExW(key_.get(), L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                     &size);
    std::vector<std::wstring> out;
    size_t i = 0;
    // An empty string does not end the loop, because it may be the destination of a deletion. The
    // data "a", 0, 0, 0 gives "a", "" and "".
    while (i < data.size()) {
      const size_t j = data.find(L'\0', i);
      out.push_back(data.substr(i, j == std::wstring::npos ? std::wstring::npos : j - i));
      if (j == std::wstring::npos) break;
      i = j + 1;
    }
    // Only one empty string is dropped, the one made by the zero that closes the list. In the
    // example above "a" and "" remain, a complete deletion pair.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  void Write(const std::vector<std::wstring>& list) const {
    // Without entries the value is removed, which also restores a system that had none before the
    // test.
    if (list.empty()) {
      RegDeleteValueW(key_.get(), L"PendingFileRenameOperations");
      return;
    }
    std::wstring data;
    for (const auto& s : list) data += s + L'\0';
    data += L'\0';
    RegSetValueExW(key_.get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size() * 2));
  }

  qx::UniqueRegKey key_;
  std::vector<std::wstring> saved_;
};

TEST_F(PendingOperationsTest, ReplaceAtRestartRegistersAndPruneRemovesIt) {
  Write({L"\\??\\C:\\TessTest\\unrelated.txt", L""});
  ASSERT_TRUE(qx::CreateFolderChain(L"C:\\TessTest\\prune"));
  ASSERT_EQ(qx::WriteWholeFile(L"C:\\TessTest\\prune\\QXT9.tmp", "new"), 0);
  ASSERT_TRUE(ReplaceAtRestart(L"C:\\TessTest\\prune\\QXT9.tmp", L"C:\\TessTest\\prune\\Target.dll"));
  // The last error is 170 even though the call succeeded. It has to be read here, before another
  // system call changes it.
  EXPECT_EQ(GetLastError(), 170u);
  std::vector<std::wstring> list = Read();
  // The new pair is added behind the unrelated one, so index 2 is its source and index 3 its
  // destination.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_NE(list[3].find(L"Target.dll"), std::wstring::npos);

  PrunePendingOperations(Installed({L"c:\\tesstest\\prune\\target.dll"}), true);
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"\\??\\C:\\TessTest\\unrelated.txt", L""}));
  EXPECT_FALSE(qx::FileExists(L"C:\\TessTest\\prune\\QXT9.tmp")) << "the source of a pruned move is deleted";
  qx::DeleteFolderTree(L"C:\\TessTest\\prune", qx::kDeleteMissingIsSuccess);
}

}  // namespace
}  // namespace tess
