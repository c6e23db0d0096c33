#include "corelib/unelevated_launch.h"

#include "file_test_support.h"

#include "corelib/whole_file.h"

#include <objbase.h>

#include <string>

#include <gtest/gtest.h>

namespace qx {
namespace {

class UnelevatedLaunchTest : public testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    ScratchFolderTest::TearDown();
  }
  // Waits for the started program's whole mark (it runs on its own, and
  // creates the file before it writes the line).
  static std::string WholeMark(const std::wstring& path) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
      text.clear();
      if (ReadWholeFile(path, text) == 0 && text.find(']') != std::string::npos) break;
      Sleep(50);
    }
    return text;
  }
};

bool Elevated() {
  UniqueHandle token;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
         GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

// A program started by the desktop's shell runs in the shell's environment,
// not the installer's: a variable only this process has tells the routes
// apart. Wine's desktop answers as a shell does.
TEST_F(UnelevatedLaunchTest, AnElevatedProcessStartsTheProgramThroughTheDesktopShell) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring cmd = JoinPath(system, L"cmd.exe");
  // Under Wine the desktop's shell answers only while the prefix's desktop
  // process runs on a display, which other tests' programs can change.
  const bool shell_before = ShellRouteAvailable();
  SetEnvironmentVariableW(L"TESS_LAUNCHED_BY", L"installer");
  const bool opened = OpenUnelevated(cmd, L"/c echo [%TESS_LAUNCHED_BY%]> mark.txt", folder_);
  SetEnvironmentVariableW(L"TESS_LAUNCHED_BY", nullptr);
  ASSERT_TRUE(opened) << GetLastError();
  const std::string mark = WholeMark(In(L"mark.txt"));
  ASSERT_NE(mark.find(']'), std::string::npos) << "the program left no mark";
  if (ShellRouteAvailable() != shell_before) GTEST_SKIP() << "the prefix's desktop came or went during the test";
  const bool through_shell = Elevated() && shell_before;
  RecordProperty("route", through_shell ? "desktop shell" : "own process");
  EXPECT_EQ(mark.find("[installer]") == std::string::npos, through_shell) << mark;
}

TEST_F(UnelevatedLaunchTest, AMissingProgramFails) {
  EXPECT_FALSE(OpenUnelevated(In(L"missing.exe"), L"", folder_));
}

}  // namespace
}  // namespace qx
