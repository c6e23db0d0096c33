#include "engine/restore_point.h"

#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "payload/special_folders.h"
#include "run/cancel_cleanup.h"
#include "run/running_log.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

class RestorePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MutableConfig() = tformat::InstallerConfig();
    MutableConfig().DisplayName = u"Restore Demo";
    MutableConfig().DisplayVersion = "1.2";
    Payload() = PayloadInfo();
    Payload().product_flags2 = tformat::kFlags2RestorePoint;
    ASSERT_TRUE(OpenRunningLog());
    record_ = qx::TempFolder() + L"tess-restore-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(record_.c_str());
  }
  void TearDown() override {
    CloseRunningLog();
    RestoreLibraryName() = L"srclient.dll";
    SetEnvironmentVariableW(L"TESS_RESTORE_ANSWER", nullptr);
    SetEnvironmentVariableW(L"TESS_RESTORE_RECORD", nullptr);
    DeleteFileW(record_.c_str());
    MutableConfig() = tformat::InstallerConfig();
    Payload() = PayloadInfo();
  }

  // Puts the stand-in library (built beside this program) into the system
  // folder, and has the steps load it. Tests in other processes do the same
  // at the same time, so the copy is written under a name of its own and
  // renamed into place whole: no process loads a copy still being written.
  // A copy another process holds loaded stays, and is the same library.
  void UseStandIn(const wchar_t* answer) {
    std::wstring source = qx::OwnProgramPath();
    qx::ParentFolder(source);
    source = qx::JoinPath(source, L"tess_restore_standin.dll");
    const std::wstring name = L"tess_restore_standin.dll";
    const std::wstring target = qx::JoinPath(SystemFolder(), name);
    const std::wstring part = target + L"." + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CopyFileW(source.c_str(), part.c_str(), FALSE)) << GetLastError();
    if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileW(part.c_str());
    ASSERT_TRUE(qx::FileExists(target));
    RestoreLibraryName() = name;
    SetEnvironmentVariableW(L"TESS_RESTORE_ANSWER", answer);
    SetEnvironmentVariableW(L"TESS_RESTORE_RECORD", record_.c_str());
  }
  std::string Calls() const {
    std::string text;
    qx::ReadWholeFile(record_, text);
    return text;
  }

  std::wstring record_;
};

// Wine's own library answers FALSE with status 0: the log says so and the
// installation goes on without a commit.
TEST_F(RestorePointTest, TheSystemsRefusalIsLoggedAndNoCommitFollows) {
  BeginInstallationRestorePoint();
  CommitInstallationRestorePoint();
  const std::string log = RunningLogContent();
  EXPECT_TRUE(log.starts_with("Creating restore point...FAILED\r\nFailed, code 0: ")) << log;
  EXPECT_TRUE(log.ends_with("\r\n\r\n")) << log;
  EXPECT_EQ(log.find("\r\n\r\n"), log.size() - 4) << "the system text keeps no line break of its own";
  EXPECT_EQ(log.find("commit"), std::string::npos);
  EXPECT_EQ(OpenRestorePoint(), 0);
}

TEST_F(RestorePointTest, BeginAndCommitArePairedWithTheSequenceNumber) {
  UseStandIn(L"ok");
  BeginInstallationRestorePoint();
  EXPECT_EQ(OpenRestorePoint(), 4711);
  CommitInstallationRestorePoint();
  CommitInstallationRestorePoint();  // the final clean-up commits again: nothing happens
  EXPECT_EQ(RunningLogContent(), "Creating restore point...OK\r\n");
  EXPECT_EQ(Calls(), "100 0 0 Restore Demo 1.2\n101 0 4711 \n");
  EXPECT_EQ(OpenRestorePoint(), 0);
}

TEST_F(RestorePointTest, ACancelledInstallationEndsItsRestorePointAsCancelled) {
  UseStandIn(L"ok");
  BeginInstallationRestorePoint();
  RunCancelCleanup();  // what the cancel procedure does first
  EXPECT_EQ(Calls(), "100 0 0 Restore Demo 1.2\n101 13 4711 \n");
  EXPECT_EQ(OpenRestorePoint(), 0);
}

TEST_F(RestorePointTest, FailuresAreNamed) {
  struct Case {
    const wchar_t* answer;
    const char* text;
  };
  const Case cases[] = {
      {L"1058", "FAILED\r\nSystem Restore is turned off.\r\n\r\n"},
      {L"5", "FAILED\r\nFailed, code 5: "},
      {L"crash", "FAILED\r\nCrashed\r\n\r\n"},  // a fault inside the system's library
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UseStandIn(c.answer);
    std::wstring error;
    EXPECT_FALSE(BeginRestorePoint(L"x", error));
    BeginInstallationRestorePoint();
    CommitInstallationRestorePoint();
    const std::string log = RunningLogContent();
    EXPECT_NE(log.find(c.text), std::string::npos) << log;
    EXPECT_EQ(Calls().find("101"), std::string::npos) << "no commit after a failed begin";
    CloseRunningLog();
    ASSERT_TRUE(OpenRunningLog());
  }
}

TEST_F(RestorePointTest, AMissingLibraryOrFunctionIsNamed) {
  RestoreLibraryName() = L"tess-no-such-restore-library.dll";
  std::wstring error;
  EXPECT_FALSE(BeginRestorePoint(L"x", error));
  EXPECT_EQ(error, L"System Restore is not present.");
  RestoreLibraryName() = L"kernel32.dll";
  EXPECT_FALSE(BeginRestorePoint(L"x", error));
  EXPECT_EQ(error, L"SRSetRestorePointW is not present.");
}

TEST_F(RestorePointTest, NotAskedForNothingHappens) {
  Payload().product_flags2 = 0;
  UseStandIn(L"ok");
  BeginInstallationRestorePoint();
  CommitInstallationRestorePoint();
  EXPECT_EQ(RunningLogContent(), "");
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace tess
