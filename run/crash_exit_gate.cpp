#include "run/crash_exit_gate.h"

#include "corelib/win.h"
#include "run/exit_codes.h"

#include <atomic>

namespace tess {
namespace {

std::atomic<bool> g_held{false};
std::atomic<uint32_t> g_reporting_thread{0};

}  // namespace

void HoldExitForCrashReport(uint32_t reporting_thread) {
  g_reporting_thread.store(reporting_thread);
  g_held.store(true);
}

void WaitWhileCrashReported(unsigned long limit_ms) {
  if (!g_held.load()) return;
  const DWORD start = GetTickCount();
  // Sent messages only: the report's dialog or the clipboard may wait on a
  // window of this thread, while nothing posted to it may run any more.
  while (GetCurrentThreadId() != g_reporting_thread.load()) {
    const DWORD waited = GetTickCount() - start;
    if (limit_ms != INFINITE && waited >= limit_ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, limit_ms == INFINITE ? INFINITE : limit_ms - waited,
                              QS_SENDMESSAGE);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  TerminateProcess(GetCurrentProcess(), kExitFatal);
  for (;;) Sleep(INFINITE);
}

}  // namespace tess
