/*
 * Launches the probe as a child process with a temporary folder of its own, then collects its exit
 * code and the files it left. Start fills `folder` and `process`, which Wait, ReadFile and the
 * destructor rely on, so it has to come first. The destructor ends a probe that is still running
 * before it deletes the folder, because files the probe holds open could block the deletion.
 */
#include "crash_probe_support.h"

#include <atomic>
#include <cstdio>

namespace tess::test {
namespace {

// Cuts the path at its last backslash, so C:\t\tests.exe gives C:\t and the caller adds the
// separator.
std::wstring TestProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // Skips "." and "..", which are listed as directories too. A real subfolder is also kept,
      // and RemoveDirectoryW then fails because it removes only empty folders.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      DeleteFileW((folder + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

ProbeRun::~ProbeRun() {
  if (process.hProcess) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      // TerminateProcess returns before the process is gone, so this wait lets its file handles
      // close first.
      WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (!folder.empty()) RemoveFolder(folder);
}

bool ProbeRun::Start(const std::wstring& fault, const std::wstring& thread, const std::wstring& mode,
                     const std::wstring& support_url) {
  // With the process id, the counter gives each run its own folder: process 1234 starts with
  // crash-probe-1234-0, then crash-probe-1234-1.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  folder = std::wstring(temp) + L"crash-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring program = TestProgramFolder() + L"\\" TESSARINE_CRASH_PROBE_W;
  // Only the program and the folder are quoted, so the other arguments must be free of spaces.
  std::wstring command = L"\"" + program + L"\" " + fault + L" " + thread + L" " + mode + L" \"" + folder + L"\"";
  if (!support_url.empty()) command += L" " + support_url;
  // The probe's standard output and error go to a file of its folder.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW((folder + L"\\stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  if (!desktop.empty()) startup.lpDesktop = desktop.data();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process) != FALSE;
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  return started;
}

int ProbeRun::Wait(DWORD timeout_ms) {
  if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // A crash status turns negative here: 0xC0000005 becomes -1073741819.
  return int(code);
}

// A file that can't be opened reads as empty text, so a caller can poll for one the probe has yet
// to write.
std::string ProbeRun::ReadFile(const wchar_t* name) const {
  std::string text;
  if (FILE* file = _wfopen((folder + L"\\" + name).c_str(), L"rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

}  // namespace tess::test
