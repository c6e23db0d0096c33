#include "engine/run_end.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

struct SplitCase {
  std::wstring line;
  std::wstring program;
  std::wstring arguments;
};

TEST(RunEnd, TheLaunchLineSplitsIntoProgramAndArguments) {
  const SplitCase cases[] = {
      {L"C:\\App\\app.exe", L"C:\\App\\app.exe", L""},
      {L"C:\\App\\app.exe /first  run", L"C:\\App\\app.exe", L"/first  run"},
      {L"\"C:\\Program Files\\App\\app.exe\" --x \"y z\"", L"C:\\Program Files\\App\\app.exe", L"--x \"y z\""},
      {L"  \"C:\\Program Files\\App\\app.exe\"  ", L"C:\\Program Files\\App\\app.exe", L""},
      {L"\"C:\\unterminated quote", L"C:\\unterminated quote", L""},
  };
  for (const SplitCase& c : cases) {
    const FinishProgram split = SplitProgramLine(c.line);
    EXPECT_EQ(split.program, c.program) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(split.arguments, c.arguments);
  }
}

}  // namespace
}  // namespace tess

#include "corelib/code_page.h"
#include "corelib/file_ops.h"
#include "corelib/folders.h"
#include "corelib/path.h"
#include "corelib/system_info.h"
#include "corelib/unelevated_launch.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"
#include "engine/install_log.h"
#include "format/product_flags.h"
#include "payload/installer_config.h"
#include "run/install_folders.h"
#include "run/run_state.h"

#include <objbase.h>

namespace tess {
namespace {

class FinishChoicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    folder_ = qx::TempFolder() + L"tess-finish-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(qx::CreateFolderChain(folder_));
    Folders().install_dir = folder_;
    Folders().uninstall_dir = folder_;
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    cmd_ = qx::JoinPath(system, L"cmd.exe");
  }
  void TearDown() override {
    qx::DeleteFolderTree(folder_, qx::kDeleteMissingIsSuccess);
    MutableConfig() = tformat::InstallerConfig();
    Payload() = PayloadInfo();
    Folders() = InstallFolders();
    CurrentRun() = RunState();
    CoUninitialize();
  }
  // The started program's whole mark: it creates the file before it writes
  // the line.
  std::string WaitForFile(const std::wstring& path) const {
    std::string text;
    for (int i = 0; i < 600; ++i) {
      text.clear();
      if (qx::ReadWholeFile(path, text) == 0 && text.find(']') != std::string::npos) break;
      Sleep(50);
    }
    return text;
  }
  std::wstring folder_, cmd_;
};

// The program starts in the installation folder; who starts it shows in the
// environment it gets (a variable only the installer has).
TEST_F(FinishChoicesTest, TheProgramStartsInTheInstallationFolderForTheUserUnlessAskedOtherwise) {
  struct Case {
    const char* name;
    uint32_t flags2;
    bool installer_environment;
  };
  SetEnvironmentVariableW(L"TESS_LAUNCHED_BY", L"installer");
  // Under Wine the desktop's shell answers only while the prefix's desktop
  // process runs with a display; without it the launch falls back to the
  // shell's own route, which passes the installer's environment on.
  const bool shell_route = qx::ShellRouteAvailable();
  for (const Case c : {Case{"through the desktop shell", 0, !shell_route},
                       Case{"with the installer's rights", tformat::kFlags2LaunchElevated, true}}) {
    SCOPED_TRACE(c.name);
    const std::wstring mark = qx::JoinPath(folder_, L"mark.txt");
    DeleteFileW(mark.c_str());
    // Delayed expansion: the launch line has its variables expanded before it starts.
    MutableConfig().LaunchProgram = qx::ToNarrowPath(L"\"" + cmd_ + L"\" /v:on /c echo [!TESS_LAUNCHED_BY!]> mark.txt");
    Payload().product_flags2 = c.flags2;
    CurrentRun().finish.launch_program = true;
    CarryOutFinishChoices();
    const std::string text = WaitForFile(mark);
    if (!c.flags2 && qx::ShellRouteAvailable() != shell_route)
      GTEST_SKIP() << "the prefix's desktop came or went during the test";
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("[installer]") != std::string::npos, c.installer_environment) << text;
  }
  SetEnvironmentVariableW(L"TESS_LAUNCHED_BY", nullptr);
}

TEST_F(FinishChoicesTest, AProgramThatCannotStartIsNamedInTheInstallationLog) {
  MutableConfig().LaunchProgram = qx::ToNarrowPath(qx::JoinPath(folder_, L"missing.exe"));
  CurrentRun().finish.launch_program = true;
  CarryOutFinishChoices();
  std::string log;
  qx::ReadWholeFile(InstallLogPath(), log);
  EXPECT_TRUE(log.starts_with("Failed to launch app: " + qx::WideToUtf8(qx::JoinPath(folder_, L"missing.exe")) +
                              "\r\n"))
      << log;
}

}  // namespace
}  // namespace tess
