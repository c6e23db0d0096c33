// Removing what the installation made in folders: emptied folders climb to
// their parents but never into the special folders, a user's file keeps its
// folder chain, and the tree deletion never follows a junction out of the
// tree.
#include "uninstall/remove_listed_items.h"

#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"

#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tess {
namespace {

class FolderRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qx::TempFolder() + L"tess-folders-" + std::to_wstring(GetCurrentProcessId());
    qx::DeleteFolderTree(root_, 0);
    ASSERT_TRUE(qx::CreateFolderChain(root_));
  }
  void TearDown() override { qx::DeleteFolderTree(root_, 0); }

  std::wstring At(const wchar_t* relative) const { return qx::JoinPath(root_, relative); }
  void Make(const wchar_t* relative) const { ASSERT_TRUE(qx::CreateFolderChain(At(relative))); }

  std::wstring root_;
};

TEST_F(FolderRemovalTest, EmptiedFoldersClimbUpToTheSpecialFoldersOnly) {
  // "Desktop" and "Programs" stand for the special folders; they are empty
  // once the product's folders are gone and must stay all the same.
  Make(L"Desktop\\Product\\Tools");
  Make(L"Programs\\Vendor\\Product");
  Make(L"App\\bin\\plugins");
  Make(L"App\\docs");
  ASSERT_EQ(qx::WriteWholeFile(At(L"App\\docs\\my notes.txt"), std::string_view("mine")), 0);
  RemovalScope scope;
  scope.install_dir = At(L"App");
  scope.protected_folders = {At(L"Desktop"), At(L"Programs"), root_};
  RemoveEmptiedFolders({At(L"Desktop\\Product\\Tools"), At(L"Programs\\Vendor\\Product"), At(L"App\\bin"),
                        At(L"App\\bin\\plugins"), At(L"App\\docs"), At(L"App")},
                       scope, 50);
  const struct {
    const wchar_t* folder;
    bool remains;
  } expected[] = {
      {L"Desktop", true},        {L"Desktop\\Product", false}, {L"Programs", true},
      {L"Programs\\Vendor", false}, {L"App\\bin", false},      {L"App\\docs", true},  // holds the user's file
      {L"App", true},  // the installation folder goes with the self-removal
  };
  for (const auto& e : expected) EXPECT_EQ(qx::FolderExists(At(e.folder)), e.remains) << e.folder;
  EXPECT_TRUE(qx::FileExists(At(L"App\\docs\\my notes.txt")));
}

// A mount point (junction) at `link` to `target`; false where the system
// does not make them.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  qx::UniqueHandle handle(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return false;
  const std::wstring substitute = L"\\??\\" + target;
  std::vector<BYTE> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                           (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t));
  auto put16 = [&](size_t at, WORD v) { std::memcpy(buffer.data() + at, &v, sizeof v); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, sizeof tag);
  put16(4, WORD(buffer.size() - 8));
  const WORD sub_bytes = WORD(substitute.size() * sizeof(wchar_t));
  const WORD print_bytes = WORD(target.size() * sizeof(wchar_t));
  put16(8, 0);
  put16(10, sub_bytes);
  put16(12, WORD(sub_bytes + sizeof(wchar_t)));
  put16(14, print_bytes);
  std::memcpy(buffer.data() + 16, substitute.c_str(), sub_bytes);
  std::memcpy(buffer.data() + 16 + sub_bytes + sizeof(wchar_t), target.c_str(), print_bytes);
  DWORD returned = 0;
  return DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                         &returned, nullptr) != 0;
}

TEST_F(FolderRemovalTest, TreeDeletionRemovesAJunctionButNotWhatItPointsTo) {
  Make(L"Outside\\Deep");
  ASSERT_EQ(qx::WriteWholeFile(At(L"Outside\\keep.txt"), std::string_view("keep")), 0);
  ASSERT_EQ(qx::WriteWholeFile(At(L"Outside\\Deep\\keep2.txt"), std::string_view("keep")), 0);
  Make(L"App\\bin");
  ASSERT_EQ(qx::WriteWholeFile(At(L"App\\bin\\app.dll"), std::string_view("x")), 0);
  if (!MakeJunction(At(L"App\\bin\\link"), At(L"Outside")))
    GTEST_SKIP() << "no junctions here (error " << GetLastError() << ")";
  ASSERT_TRUE(qx::FileExists(At(L"App\\bin\\link\\keep.txt"))) << "the junction does not lead outside";
  qx::DeleteFolderTree(At(L"App"), 0);
  EXPECT_FALSE(qx::FolderExists(At(L"App")));
  EXPECT_TRUE(qx::FileExists(At(L"Outside\\keep.txt")));
  EXPECT_TRUE(qx::FileExists(At(L"Outside\\Deep\\keep2.txt")));
}

}  // namespace
}  // namespace tess
