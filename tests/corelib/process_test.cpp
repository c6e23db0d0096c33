/*
 * Starts real cmd.exe children through RunProcess and checks what the caller gets back: the exit
 * code when waiting, kRunStarted when not, and kRunFailed with the system's error when nothing
 * could be started. The working folder is observed from inside the child, which redirects the
 * output of its cd command to a temporary file that the test reads back and compares.
 */
#include "corelib/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace qx {
namespace {

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

std::wstring Cmd() { return SystemFolder() + L"\\cmd.exe"; }

// Drops the line end that cmd writes after its output, which would spoil the comparison. A file
// that cannot be opened reads as empty text.
std::string ReadTrimmed(const std::wstring& path) {
  std::ifstream in(path.c_str());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(RunProcess, FailuresKeepTheSystemError) {
  EXPECT_EQ(RunProcess(L"", kRunWait), kRunFailed);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RunProcess(L"C:\\no\\such\\program.exe", kRunWait), kRunFailed);
  const DWORD error = GetLastError();
  // Folder and file are both missing, so either error is a correct answer.
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

TEST(RunProcess, WaitingGivesTheExitCode) {
  const struct {
    unsigned options;
    int code;
  } cases[] = {{kRunWait, 7}, {kRunWait | kRunHidden, 0}, {kRunWait | kRunServeMessages, 3}};
  for (const auto& c : cases) {
    DWORD pid = 0;
    const std::wstring command = L"\"" + Cmd() + L"\" /c exit " + std::to_wstring(c.code);
    EXPECT_EQ(RunProcess(command, c.options, {}, &pid), DWORD(c.code)) << c.options;
    EXPECT_NE(pid, 0u);
  }
}

TEST(RunProcess, WithoutWaitingReportsStarted) {
  DWORD pid = 0;
  EXPECT_EQ(RunProcess(L"cmd.exe /c exit 5", 0, {}, &pid), kRunStarted);
  EXPECT_NE(pid, 0u);
  // The child may already be gone, in which case opening it can fail; otherwise the test waits up
  // to ten seconds for it to end.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

TEST(RunProcess, WorkingFolder) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring out = std::wstring(temp) + L"tessarine-run-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const std::wstring print_folder = L" /c cd > \"" + out + L"\"";
  std::wstring folder(temp);
  // GetTempPathW ends its result with a backslash, while cd prints a folder without one.
  folder.pop_back();  // no trailing backslash

  ASSERT_EQ(RunProcess(L"\"" + Cmd() + L"\"" + print_folder, kRunWait, folder), 0u);
  EXPECT_EQ(_stricmp(ReadTrimmed(out).c_str(), std::string(folder.begin(), folder.end()).c_str()), 0);

  // With no folder given, kRunProgramFolder starts the child where cmd.exe itself lies, the system
  // folder.
  ASSERT_EQ(RunProcess(L"\"" + Cmd() + L"\"" + print_folder, kRunWait | kRunProgramFolder), 0u);
  const std::wstring system = SystemFolder();
  EXPECT_EQ(_stricmp(ReadTrimmed(out).c_str(), std::string(system.begin(), system.end()).c_str()), 0);

  ASSERT_EQ(RunProcess(Cmd() + print_folder, kRunWait | kRunProgramFolder, folder), 0u);  // a given folder wins
  EXPECT_EQ(_stricmp(ReadTrimmed(out).c_str(), std::string(folder.begin(), folder.end()).c_str()), 0);
  DeleteFileW(out.c_str());
}

}  // namespace
}  // namespace qx
