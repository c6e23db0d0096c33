// Threads and locks of the class library: a critical section, its scoped lock,
// a condition variable and a joinable thread, each owning its system object.
#pragma once

#include "corelib/win.h"

namespace qx {

class CriticalSection {
 public:
  CriticalSection() noexcept { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() noexcept { EnterCriticalSection(&section_); }
  void Leave() noexcept { LeaveCriticalSection(&section_); }
  CRITICAL_SECTION* Native() noexcept { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
  ~ScopedLock() { section_.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& section_;
};

// Waits for a change announced by another thread, with the section entered.
// Like any condition variable it may wake without a change: wait in a loop.
class ConditionVariable {
 public:
  ConditionVariable() noexcept = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void Wait(CriticalSection& section) noexcept {
    SleepConditionVariableCS(&variable_, section.Native(), INFINITE);
  }
  // False when `milliseconds` passed without a wake.
  bool WaitFor(CriticalSection& section, DWORD milliseconds) noexcept {
    return SleepConditionVariableCS(&variable_, section.Native(), milliseconds) != FALSE;
  }
  void WakeOne() noexcept { WakeConditionVariable(&variable_); }
  void WakeAll() noexcept { WakeAllConditionVariable(&variable_); }

 private:
  CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};

// One worker thread running fn(arg). The destructor waits for it, so a thread
// never outlives the object that started it, unless it was let go (Detach).
class Thread {
 public:
  using Function = unsigned (*)(void* arg);

  Thread() noexcept = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when the system refuses the thread. Starting a running thread is an
  // internal error.
  bool Start(Function fn, void* arg);
  // Waits for the end of the thread; returns its exit code (0 when none ran).
  unsigned Join();
  // Lets the thread run on its own: for a worker that must not hold up the end
  // of the process. What it uses must then outlive it (it holds its own share).
  void Detach() noexcept;
  bool Running() const noexcept { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace qx
