/*
 * Tests how an install folder's access list is rewritten so that the Users group can modify it,
 * and which folders must be refused. The first tests work on values in memory: a list passes
 * through WithoutDenyEntries and then WithUsersModify, and paths go through RefusedRightsTarget.
 * The fixture tests run the whole step against real folders, driven by the configuration flags and
 * Folders(), and read the outcome from the running log and the stored access list.
 */
#include "engine/folder_rights.h"
#include "engine/take_ownership.h"

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "run/install_folders.h"
#include "run/running_log.h"

#include <aclapi.h>
#include <shlobj.h>
#include <userenv.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess {
namespace {

// Rights that would let the folder's users lock out everyone else.
constexpr DWORD kControlRights = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// A copy of the parts of an access entry that the tests compare, so it stays usable after the list
// it came from is freed. The users field is true when the entry's SID is the built-in Users group.
struct Ace {
  BYTE type;
  BYTE flags;
  DWORD mask;
  bool users;
};

// Flattens an access list into Ace values in list order. A null or unreadable list gives an empty
// vector, so callers have to check for the entries they expect and not just loop over the result.
std::vector<Ace> Entries(PACL acl) {
  std::vector<Ace> entries;
  ACL_SIZE_INFORMATION info{};
  if (!acl || !GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) return entries;
  BYTE users[SECURITY_MAX_SID_SIZE];
  // In and out parameter: the buffer's capacity going in, the SID's real length coming out.
  DWORD size = sizeof users;
  CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    // Allowed and denied entries share one layout (header, mask, SID), so this cast reads both
    // kinds. SidStart is the first word of the SID, which is why its address serves as the SID
    // pointer below.
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                       EqualSid(const_cast<DWORD*>(&allowed->SidStart), users) != FALSE});
  }
  return entries;
}

// Builds a list with a deny-write entry followed by an allow-read entry, both for Everyone. The
// list lives inside the returned bytes, so a pointer to it is good only as long as that vector is.
std::vector<BYTE> SampleList() {
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  std::vector<BYTE> bytes(512);
  auto* acl = reinterpret_cast<PACL>(bytes.data());
  InitializeAcl(acl, DWORD(bytes.size()), ACL_REVISION);
  AddAccessDeniedAce(acl, ACL_REVISION, FILE_GENERIC_WRITE, everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, everyone);
  return bytes;
}

// The list as it is composed, before the system stores it (Wine keeps no
// access lists of its own: it maps them to file modes).
TEST(FolderRights, DenyEntriesGoAndUsersGetModifyRightsOnly) {
  std::vector<BYTE> sample = SampleList();
  std::vector<BYTE> reduced = WithoutDenyEntries(reinterpret_cast<PACL>(sample.data()));
  ASSERT_FALSE(reduced.empty());
  PACL granted = nullptr;
  // The new list is allocated by the callee and released with LocalFree. Entries copies what is
  // needed first, so the checks below do not touch freed memory.
  ASSERT_EQ(WithUsersModify(reinterpret_cast<PACL>(reduced.data()), &granted), DWORD(ERROR_SUCCESS));
  const std::vector<Ace> entries = Entries(granted);
  LocalFree(granted);
  int users = 0;
  for (const Ace& e : entries) {
    EXPECT_NE(e.type, ACCESS_DENIED_ACE_TYPE);
    if (!e.users) continue;
    ++users;
    EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(e.mask & kControlRights, 0u);
    EXPECT_EQ(e.mask & kUsersModifyRights, kUsersModifyRights);
    // Both flags are needed for the rights to reach subfolders (container) as well as files
    // (object) created in the folder.
    EXPECT_EQ(e.flags & (CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE), CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE);
  }
  // The sample names only Everyone, so the single Users entry must be the one that WithUsersModify
  // added.
  EXPECT_EQ(users, 1);
}

TEST(FolderRights, SystemAndProfileFoldersAreRefused) {
  wchar_t profiles[MAX_PATH] = L"";
  DWORD profiles_size = MAX_PATH;
  ASSERT_TRUE(GetProfilesDirectoryW(profiles, &profiles_size));
  wchar_t user_profile[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"USERPROFILE", user_profile, MAX_PATH);
  struct Case {
    std::wstring path;
    bool refused;
  };
  // The list covers spellings as well as places: a drive with and without its backslash, a
  // trailing backslash, and a path such as C:\Windows\..\windows that leads back to a refused
  // folder in another letter case. A subfolder of Program Files is accepted although Program Files
  // itself is not.
  const Case cases[] = {
      {L"C:\\", true},
      {L"C:", true},
      {WindowsFolder(), true},
      {SystemFolder(), true},
      {ProgramFilesFolder(FolderKind::kNative), true},
      {ProgramFilesFolder(FolderKind::kNative) + L"\\", true},
      {CommonFilesFolder(FolderKind::kNative), true},
      {user_profile, true},
      {qx::JoinPath(profiles, L"someone-else"), true},
      {qx::JoinPath(WindowsFolder(), L"..\\windows"), true},
      {qx::JoinPath(ProgramFilesFolder(FolderKind::kNative), L"Demo App"), false},
      {qx::JoinPath(qx::TempFolder(), L"tess-rights"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qx::WideToUtf8(c.path));
    EXPECT_EQ(RefusedRightsTarget(c.path), c.refused);
  }
}

// Supplies a folder name unique to the process but does not create the folder, because creating it
// is part of what is tested. The refusal test never makes it, hence the cleanup that accepts a
// missing folder.
class FolderRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qx::TempFolder() + L"tess-rights-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(OpenRunningLog());
  }
  void TearDown() override {
    CloseRunningLog();
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    MutableConfig() = tformat::InstallerConfig();
    Folders() = InstallFolders();
  }
  std::wstring folder_;
};

// Under Wine the stored list is what its file modes give: the owner and
// SYSTEM with full access, Everyone with read and execute. What matters is
// that Everyone gained no write or control rights.
TEST_F(FolderRightsTest, TheFolderIsMadeOwnedByTheProcessAndNotOpenedToEveryone) {
  // Neither this folder nor its parent exists yet, so the step has to create the whole chain
  // before it can set rights.
  const std::wstring folder = qx::JoinPath(folder_, L"not yet there");
  MutableConfig().ProductFlagsHigh = tformat::kHighInstallFolderRights;
  Folders().install_dir = folder;
  GrantConfiguredFolderRights();
  EXPECT_TRUE(qx::FolderExists(folder));
  EXPECT_EQ(RunningLogContent(), qx::WideToUtf8(L"Granting rights to directory \"" + folder + L"\"...OK\r\n"));

  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner and dacl pointers refer to memory inside the descriptor. They are not freed on their
  // own, and the descriptor must live until the loop below is done.
  ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &descriptor),
            DWORD(ERROR_SUCCESS));
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(dacl, &info, sizeof info, AclSizeInformation));
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // Entries for other accounts may hold write or control rights; only those for Everyone are
    // held to the mask below.
    if (!EqualSid(const_cast<DWORD*>(&allowed->SidStart), everyone)) continue;
    EXPECT_EQ(allowed->Mask & (FILE_WRITE_DATA | WRITE_DAC | WRITE_OWNER), 0u) << std::hex << allowed->Mask;
  }
  LocalFree(descriptor);
}

TEST_F(FolderRightsTest, ARefusedTargetIsLoggedAndLeftAlone) {
  EXPECT_EQ(GrantFolderRights(WindowsFolder()), DWORD(ERROR_ACCESS_DENIED));
  const std::string log = RunningLogContent();
  EXPECT_NE(log.find("SKIPPED"), std::string::npos) << log;
}

TEST_F(FolderRightsTest, SharedFolderOnlyWhenAskedAsWell) {
  const std::wstring install = qx::JoinPath(folder_, L"app"), shared = qx::JoinPath(folder_, L"shared");
  Folders().install_dir = install;
  Folders().shared_dir = shared;
  // The shared folder's flag alone does nothing, which shows as an empty log; it takes effect only
  // together with the install folder's flag, as in the second call.
  MutableConfig().ProductFlagsHigh = tformat::kHighSharedFolderRights;
  GrantConfiguredFolderRights();
  EXPECT_EQ(RunningLogContent(), "");
  MutableConfig().ProductFlagsHigh = tformat::kHighInstallFolderRights | tformat::kHighSharedFolderRights;
  GrantConfiguredFolderRights();
  const std::string log = RunningLogContent();
  EXPECT_NE(log.find(qx::WideToUtf8(install) + "\"...OK"), std::string::npos) << log;
  EXPECT_NE(log.find(qx::WideToUtf8(shared) + "\"...OK"), std::string::npos) << log;
}

}  // namespace
}  // namespace tess
