// RunProcess: CreateProcessW with normal priority and no inherited handles.
#include "corelib/process.h"

#include "corelib/message_pump.h"

#include "corelib/handles.h"

#include <string>

namespace qx {
namespace {

// Longest time a window message waits before it is handled; the end of the process ends the wait
// at once.
constexpr DWORD kMessagePollMs = 75;

// The folder of the program named first on the command line, quotes removed.
std::wstring ProgramFolder(std::wstring_view command_line) {
  std::wstring_view program;
  if (!command_line.empty() && command_line.front() == L'"') {
    const size_t end = command_line.find(L'"', 1);
    program = command_line.substr(1, end == std::wstring_view::npos ? std::wstring_view::npos : end - 1);
  } else {
    // Without quotes the program ends at the first blank, so a path containing blanks must be
    // quoted to be found whole.
    program = command_line.substr(0, command_line.find_first_of(L" \t"));
  }
  const size_t slash = program.find_last_of(L"\\/");
  if (slash == std::wstring_view::npos) return {};
  std::wstring folder(program.substr(0, slash));
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // "C:\x.exe" lives in "C:\"
  // A folder that does not exist would make CreateProcessW fail, so it is dropped and the child
  // starts in the caller's current folder.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return folder;
}

// Loops only on a timeout, so a failed wait ends it as well as the end of the process.
void WaitServingMessages(HANDLE process) {
  while (WaitForSingleObject(process, kMessagePollMs) == WAIT_TIMEOUT) PumpPendingMessages();
}

}  // namespace

// An explicit folder wins over kRunProgramFolder. The process id is stored before any wait, and
// kRunServeMessages matters only together with kRunWait.
DWORD RunProcess(std::wstring_view command_line, unsigned options, std::wstring_view folder, DWORD* process_id) {
  if (command_line.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kRunFailed;
  }
  std::wstring working(folder);
  if (working.empty() && (options & kRunProgramFolder)) working = ProgramFolder(command_line);
  std::wstring command(command_line);  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (options & kRunHidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info{};
  const DWORD creation = NORMAL_PRIORITY_CLASS | ((options & kRunNewConsole) ? CREATE_NEW_CONSOLE : 0);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, creation, nullptr,
                      working.empty() ? nullptr : working.c_str(), &startup, &info))
    return kRunFailed;
  // Owning both handles here closes them on each return below; closing them does not stop the
  // child.
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  if (process_id) *process_id = info.dwProcessId;
  if (!(options & kRunWait)) return kRunStarted;
  if (options & kRunServeMessages) WaitServingMessages(process.get());
  else WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  return GetExitCodeProcess(process.get(), &exit_code) ? exit_code : kRunStarted;
}

}  // namespace qx
