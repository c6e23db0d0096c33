// The removal list as a damaged or altered Uninstall.DAT gives it: lines
// that reach outside the product or into the system are skipped and
// reported, the rest is removed, nothing hangs on a huge line, and a file
// that cannot be deleted goes back on the list.
#include "uninstall/remove_listed_items.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/handles.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "payload/special_folders.h"
#include "run/running_log.h"
#include "uninstall/uninstall_data.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

class ListedItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = qx::TempFolder() + L"tess-listed-" + std::to_wstring(GetCurrentProcessId());
    qx::DeleteFolderTree(base_, 0);
    install_ = qx::JoinPath(base_, L"App");
    ASSERT_TRUE(qx::CreateFolderChain(qx::JoinPath(install_, L"bin")));
    canary_ = qx::JoinPath(WindowsFolder(), L"tess-canary-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
    ASSERT_EQ(qx::WriteWholeFile(canary_, std::string_view("system")), 0);
    ErrorLog().clear();
    ResetRemovalList();
  }
  void TearDown() override {
    qx::DeleteFile(canary_, 0);
    qx::DeleteFolderTree(base_, 0);
    ErrorLog().clear();
    ResetRemovalList();
  }
  std::wstring In(const wchar_t* relative) const { return qx::JoinPath(install_, relative); }
  static std::string Line(const std::wstring& path) { return qx::ToNarrowPath(path) + "\r\n"; }

  std::wstring base_, install_, canary_;
};

TEST_F(ListedItemsTest, BadLinesAreSkippedAndReportedAndTheRestIsRemoved) {
  const std::wstring product_file = In(L"bin\\app.dll");
  const std::wstring beside = qx::JoinPath(base_, L"beside.txt");
  ASSERT_EQ(qx::WriteWholeFile(product_file, std::string_view("x")), 0);
  ASSERT_EQ(qx::WriteWholeFile(beside, std::string_view("not the product's")), 0);
  const std::string list = Line(canary_) +                                    // a system file
                           Line(In(L"bin\\..\\..\\beside.txt")) +             // climbing out
                           Line(L"..\\..\\beside.txt") +                      // relative
                           "~" + qx::ToNarrowPath(WindowsFolder()) + "\r\n" +  // a system folder to "empty"
                           "^\\HKLM\\Software\r\n"                            // a shared key tree
                           "*\\HKLM\\SYSTEM\\CurrentControlSet\r\n" +
                           std::string(100000, 'x') + "\r\n" +                 // a huge line
                           "?" + qx::ToNarrowPath(In(L"unknown")) + "\r\n" +   // an unknown kind: a file name
                           "\r\n   \r\n" + Line(product_file);
  UninstallRun run;
  RemoveListedItems(list, SystemRemovalScope(install_), run);
  EXPECT_FALSE(qx::FileExists(product_file));
  EXPECT_TRUE(qx::FileExists(canary_));
  EXPECT_TRUE(qx::FileExists(beside));
  EXPECT_TRUE(run.folders.empty());
  const std::string& log = ErrorLog();
  for (const char* expected : {"a system location", "not a plain path", "not a full path", "a shared registry key"})
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log.substr(0, 2000);
  EXPECT_LT(log.size(), 10000u) << "a huge line is shown shortened";
  // Skipped lines are reported once and not written back.
  EXPECT_EQ(UninstallState().removal_list, "");
}

TEST_F(ListedItemsTest, AFileHeldOpenIsReportedAndListedAgain) {
  const std::wstring held = In(L"bin\\held.dll");
  ASSERT_EQ(qx::WriteWholeFile(held, std::string_view("x")), 0);
  qx::UniqueHandle open(CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open);
  UninstallRun run;
  RemoveListedItems("~" + qx::ToNarrowPath(In(L"bin")) + "\r\n" + Line(held), SystemRemovalScope(install_), run);
  EXPECT_TRUE(qx::FileExists(held));
  EXPECT_NE(ErrorLog().find(qx::ToNarrowPath(held)), std::string::npos);
  EXPECT_EQ(UninstallState().removal_list, Line(held));
  EXPECT_EQ(run.folders, std::vector<std::wstring>{In(L"bin")});
}

}  // namespace
}  // namespace tess
