#include "crash/crash_handler.h"

#include "run/crash_exit_gate.h"
#include "run/exit_codes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tess {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kStackOverflow = 0xC00000FD;
constexpr unsigned long kExitWaitForReportMs = 5000;

std::atomic<CrashCallback> g_callback{nullptr};
std::atomic<bool> g_installed{false};
// Two threads can fault at once: the first one through reports, the others
// wait for the process to end.
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;
// Static, so that a thread that overflowed its stack needs none to fill it.
CrashRecord g_record;
// Set once by SetCrashCallback and kept for the life of the process.
HANDLE g_request = nullptr;
DWORD g_reporter_id = 0;

[[noreturn]] void EndAfterCrash() {
  // No exit procedures: the faulting thread may hold any lock.
  TerminateProcess(GetCurrentProcess(), kExitFatal);
  for (;;) Sleep(INFINITE);
}

[[noreturn]] void WaitForTheEnd() {
  for (;;) Sleep(INFINITE);
}

DWORD WINAPI ReporterThread(void*) {
  WaitForSingleObject(g_request, INFINITE);
  if (const CrashCallback callback = g_callback.load()) callback(g_record);
  EndAfterCrash();
}

LONG Report(const EXCEPTION_POINTERS* info) {
  const CrashCallback callback = g_callback.load();
  if (!callback) return EXCEPTION_CONTINUE_SEARCH;
  // A fault while the report is being made: nothing more can be shown.
  if (GetCurrentThreadId() == g_reporter_id) EndAfterCrash();
  if (g_busy.test_and_set()) WaitForTheEnd();
  FillCrashRecord(g_record, *info->ExceptionRecord, *info->ContextRecord, GetCurrentThreadId());
  // From here on only the report ends the process, whatever the other threads do.
  HoldExitForCrashReport(g_request ? g_reporter_id : GetCurrentThreadId());
  if (g_request && SetEvent(g_request)) WaitForTheEnd();
  HoldExitForCrashReport(GetCurrentThreadId());
  // Without the reporting thread the report is made here, unless the stack is gone.
  if (g_record.code != kStackOverflow) callback(g_record);
  EndAfterCrash();
}

LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord || !info->ContextRecord) return EXCEPTION_CONTINUE_SEARCH;
  if (IsPassedOn(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  return Report(info);
}

// A stack overflow is taken as soon as it is raised: the search for a handler
// down to the unhandled-exception filter needs stack the thread no longer has.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord || !info->ContextRecord) return EXCEPTION_CONTINUE_SEARCH;
  if (info->ExceptionRecord->ExceptionCode != kStackOverflow) return EXCEPTION_CONTINUE_SEARCH;
  return Report(info);
}

// 64-bit Windows 7 swallows exceptions raised in window procedures that the
// system calls back, unless the process asks otherwise.
void KeepCallbackExceptions() {
  using GetPolicy = BOOL(WINAPI*)(DWORD*);
  using SetPolicy = BOOL(WINAPI*)(DWORD);
  constexpr DWORD kCallbackFilterEnabled = 1;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const auto get = reinterpret_cast<GetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessUserModeExceptionPolicy")));
  const auto set = reinterpret_cast<SetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessUserModeExceptionPolicy")));
  DWORD flags = 0;
  if (get && set && get(&flags)) set(flags & ~kCallbackFilterEnabled);
}

}  // namespace

bool IsPassedOn(uint32_t code) {
  return code == 0x80000003 || code == 0x80000004 || code == 0xE06D7363 || code == 0xC0000025;
}

void FillCrashRecord(CrashRecord& out, const EXCEPTION_RECORD& exception, const CONTEXT& context,
                     uint32_t thread_id) {
  out.code = exception.ExceptionCode;
  out.address = uint32_t(reinterpret_cast<uintptr_t>(exception.ExceptionAddress));
  out.continuable = (exception.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
  const bool access_violation = out.code == kAccessViolation;
  out.write = access_violation && exception.NumberParameters >= 1 && exception.ExceptionInformation[0] != 0;
  out.memory_address =
      access_violation && exception.NumberParameters >= 2 ? uint32_t(exception.ExceptionInformation[1]) : 0;
  out.thread_id = thread_id;
  std::memcpy(&out.context, &context, sizeof out.context);
}

void SetCrashCallback(CrashCallback callback) {
  g_callback.store(callback);
  if (g_installed.exchange(true)) return;
  // Started now, while the process is sound: after a stack overflow there is
  // no room left to create a thread.
  g_request = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_request) {
    HANDLE thread = CreateThread(nullptr, 0, ReporterThread, nullptr, 0, &g_reporter_id);
    if (thread) {
      CloseHandle(thread);
    } else {
      CloseHandle(g_request);
      g_request = nullptr;
    }
  }
  KeepCallbackExceptions();
  // An exit that does not go through the exit procedure (a return from the
  // entry point, the class library's own fatal end) waits as well, before
  // the static objects the report uses are destroyed; but only for a while:
  // the runtime holds its exit lock meanwhile, which the report needs as soon
  // as it makes a static object for the first time.
  std::atexit([] { WaitWhileCrashReported(kExitWaitForReportMs); });
  AddVectoredExceptionHandler(1, StackOverflowHandler);
  SetUnhandledExceptionFilter(UnhandledFilter);
}

}  // namespace tess
