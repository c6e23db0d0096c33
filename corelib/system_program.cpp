/*
 * Starts a program from the system folder with a hidden window and reports how it ended.
 * RunSystemProgram builds the full path, creates the process and leaves the waiting to
 * WaitServingMessages, whose answer decides between kEnded and kTimedOut; failures before that
 * keep the state kNotStarted.
 */
#include "corelib/system_program.h"

#include "corelib/handles.h"
#include "corelib/message_pump.h"

namespace qx {
namespace {

std::wstring SystemFolderPath() {
  wchar_t path[MAX_PATH];
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // When the buffer is too small the call returns the size needed, so a result of MAX_PATH or more
  // means the path holds nothing usable.
  return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(path, n);
}

// True when the process ended before the deadline.
bool WaitServingMessages(HANDLE process, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    // Only the time left is waited for, so a steady stream of messages cannot push the deadline
    // back.
    const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, DWORD(deadline - now), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    // On a time-out or a failed wait, one last look catches a process that ended at that very
    // moment.
    if (r != WAIT_OBJECT_0 + 1) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    PumpPendingMessages();
  }
}

}  // namespace

std::wstring SystemProgramPath(std::wstring_view file_name) {
  std::wstring folder = SystemFolderPath();
  if (folder.empty()) return folder;
  return folder + L"\\" + std::wstring(file_name);
}

ProgramOutcome RunSystemProgram(std::wstring_view program, std::wstring_view arguments, DWORD timeout_ms) {
  ProgramOutcome outcome;
  const std::wstring folder = SystemFolderPath();
  if (folder.empty()) {
    outcome.error = GetLastError();
    return outcome;
  }
  const std::wstring path = folder + L"\\" + std::wstring(program);
  std::wstring command = L"\"" + path + L"\"";
  if (!arguments.empty()) command += L" " + std::wstring(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  // The application name is given, so the command line's first word is never searched for.
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      folder.c_str(), &startup, &info)) {
    outcome.error = GetLastError();
    return outcome;
  }
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  if (!WaitServingMessages(process.get(), timeout_ms)) {
    TerminateProcess(process.get(), ERROR_TIMEOUT);
    // TerminateProcess only starts the ending, so the process gets up to five seconds to be gone.
    WaitForSingleObject(process.get(), 5000);
    outcome.state = ProgramOutcome::State::kTimedOut;
    return outcome;
  }
  outcome.state = ProgramOutcome::State::kEnded;
  if (!GetExitCodeProcess(process.get(), &outcome.exit_code)) outcome.exit_code = GetLastError();
  return outcome;
}

}  // namespace qx
