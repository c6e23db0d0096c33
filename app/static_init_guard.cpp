// The engine's guards for function-local statics. The runtime's build on its
// thread library's mutex and condition variable, and report a broken lock by
// throwing, which brings that library and the unwinder into every setup; these
// use a slim reader/writer lock and a condition variable of the system.
// Like the throw helpers, this must be an object of the executable (not from a
// library) to take the runtime's place.
//
// The guard is 64 bits: byte 0 says the static is initialised (the compiler's
// fast path tests it), byte 1 that a thread is initialising it, and the upper
// word names that thread, so that a static whose initialiser reaches itself
// stops the process instead of waiting for ever.
#include "corelib/win.h"

#include <cstdint>
#include <cstdlib>

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
CONDITION_VARIABLE g_done = CONDITION_VARIABLE_INIT;

struct Guard {
  unsigned char initialised;
  unsigned char pending;
  unsigned char unused[2];
  DWORD thread;
};
static_assert(sizeof(Guard) == sizeof(std::uint64_t));

Guard& AsGuard(std::uint64_t* raw) { return *reinterpret_cast<Guard*>(raw); }

}  // namespace

extern "C" {

int __cxa_guard_acquire(std::uint64_t* raw) {
  Guard& guard = AsGuard(raw);
  if (__atomic_load_n(&guard.initialised, __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&g_lock);
  while (guard.pending) {
    if (guard.thread == GetCurrentThreadId()) std::abort();
    SleepConditionVariableSRW(&g_done, &g_lock, INFINITE, 0);
  }
  const bool initialised = guard.initialised != 0;
  if (!initialised) {
    guard.pending = 1;
    guard.thread = GetCurrentThreadId();
  }
  ReleaseSRWLockExclusive(&g_lock);
  return initialised ? 0 : 1;
}

void __cxa_guard_release(std::uint64_t* raw) {
  Guard& guard = AsGuard(raw);
  AcquireSRWLockExclusive(&g_lock);
  guard.pending = 0;
  guard.thread = 0;
  __atomic_store_n(&guard.initialised, 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&g_lock);
  WakeAllConditionVariable(&g_done);
}

// The initialiser did not complete: another thread may try.
void __cxa_guard_abort(std::uint64_t* raw) {
  Guard& guard = AsGuard(raw);
  AcquireSRWLockExclusive(&g_lock);
  guard.pending = 0;
  guard.thread = 0;
  ReleaseSRWLockExclusive(&g_lock);
  WakeAllConditionVariable(&g_done);
}

}  // extern "C"
