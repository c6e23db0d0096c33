/*
 * Runs fn(arg) on a new thread: Start hands both over in a heap block that ThreadEntry frees, and
 * a non-null handle marks a thread not yet joined or detached.
 */
#include "corelib/qx_thread.h"

#include "corelib/fatal.h"

#include <process.h>

#include <memory>

namespace qx {
namespace {

struct StartBlock {
  Thread::Function fn;
  void* arg;
};

unsigned __stdcall ThreadEntry(void* raw) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
  return block->fn(block->arg);
}

}  // namespace

bool Thread::Start(Function fn, void* arg) {
  // A thread whose function has ended still counts as started until Join or Detach clears the
  // handle.
  if (handle_) InternalFatalError("qx_thread", __LINE__);
  auto block = std::make_unique<StartBlock>(StartBlock{fn, arg});
  // _beginthreadex, not CreateThread: the runtime's per-thread data is set up.
  uintptr_t h = _beginthreadex(nullptr, 0, ThreadEntry, block.get(), 0, nullptr);
  // No thread took the block, so the unique_ptr frees it.
  if (h == 0) return false;
  block.release();  // the thread owns it now
  handle_ = reinterpret_cast<HANDLE>(h);
  return true;
}

unsigned Thread::Join() {
  if (!handle_) return 0;
  WaitForSingleObject(handle_, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  CloseHandle(handle_);
  handle_ = nullptr;
  return code;
}

void Thread::Detach() noexcept {
  if (!handle_) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace qx
