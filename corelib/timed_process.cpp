/*
 * Runs a command line and alternates short waits on the process with serving the message queue,
 * until the child ends or the limit passes.
 */
#include "corelib/timed_process.h"

#include "corelib/handles.h"
#include "corelib/message_pump.h"

#include <string>

namespace qx {
namespace {

constexpr DWORD kMessagePollMs = 75;

}  // namespace

TimedRun RunProcessWithin(std::wstring_view command_line, std::wstring_view folder, bool hidden, DWORD limit_ms) {
  TimedRun run;
  std::wstring command(command_line);  // CreateProcessW may write into it
  const std::wstring working(folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info{};
  // Without a folder the child inherits this process's current directory.
  if (command.empty() || !CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                         nullptr, working.empty() ? nullptr : working.c_str(), &startup, &info))
    return run;
  run.started = true;
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  // The limit is checked only after a wait has timed out, so the child may overrun it by about one
  // poll, and one that ends during that poll does not count as timed out.
  while (WaitForSingleObject(process.get(), kMessagePollMs) == WAIT_TIMEOUT) {
    if (GetTickCount64() >= deadline) {
      TerminateProcess(process.get(), ERROR_TIMEOUT);
      WaitForSingleObject(process.get(), kMessagePollMs * 10);
      run.timed_out = true;
      break;
    }
    PumpPendingMessages();
  }
  // For a child ended above, this normally yields ERROR_TIMEOUT.
  GetExitCodeProcess(process.get(), &run.exit_code);
  return run;
}

}  // namespace qx
