#include "run/running_log.h"

#include "corelib/code_page.h"
#include "corelib/file_error.h"
#include "corelib/file_ops.h"
#include "corelib/whole_file.h"
#include "corelib/win.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

std::wstring NoteFile() {
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  // One name for the test and the child process it starts.
  return std::wstring(folder) + L"running_log_death_test.txt";
}

// A run that is killed (or crashes) cannot close its log; the system removes
// the scratch file when the process ends all the same.
TEST(RunningLogDeathTest, KilledRunLeavesNoScratchFile) {
  const std::wstring note = NoteFile();
  EXPECT_EXIT(
      {
        if (!OpenRunningLog()) ExitProcess(1);
        LogText("started\r\n");
        const std::wstring path = RunningLogPath();
        qx::WriteWholeFile(note, qx::WideToUtf8(path));
        TerminateProcess(GetCurrentProcess(), 7);
      },
      ::testing::ExitedWithCode(7), "");
  std::string path;
  ASSERT_EQ(qx::ReadWholeFile(note, path), qx::kFileOk);
  DeleteFileW(note.c_str());
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(qx::FileExists(qx::Utf8ToWide(path))) << path;
}

TEST(RunningLog, ContentIsReadBackWhileOpenAndTheFileGoesWithTheLog) {
  ASSERT_TRUE(OpenRunningLog());
  const std::wstring path = RunningLogPath();
  ASSERT_FALSE(path.empty());
  LogText("one ");
  LogWide(std::wstring_view(L"two"));
  EXPECT_EQ(RunningLogContent(), "one two");
  CloseRunningLog();
  EXPECT_TRUE(RunningLogPath().empty());
  EXPECT_FALSE(qx::FileExists(path));
}

}  // namespace
}  // namespace tess
