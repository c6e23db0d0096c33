// What the block pipeline needs of the platform's threads: one lock, two
// conditions waited on under it, and worker threads started and joined.
// format/ stays portable this way: the engine provides Win32 objects, native
// programs and tests the standard library's.
#pragma once

namespace tformat {

class PipelineThreads {
 public:
  enum class Condition { kWork, kReady };
  using Body = void (*)(void* context, unsigned worker);

  virtual ~PipelineThreads() = default;

  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // With the lock held; like any condition it may return without a wake.
  virtual void Wait(Condition condition) = 0;
  virtual void WakeOne(Condition condition) = 0;
  virtual void WakeAll(Condition condition) = 0;

  // Starts worker `worker` (numbered from 0, each once) running
  // body(context, worker); false when the system refuses the thread.
  virtual bool Start(unsigned worker, Body body, void* context) = 0;
  // Waits for the end of every worker started.
  virtual void JoinAll() = 0;
};

// The lock held for a scope.
class PipelineLock {
 public:
  explicit PipelineLock(PipelineThreads& threads) : threads_(threads) { threads_.Lock(); }
  ~PipelineLock() { threads_.Unlock(); }
  PipelineLock(const PipelineLock&) = delete;
  PipelineLock& operator=(const PipelineLock&) = delete;

 private:
  PipelineThreads& threads_;
};

}  // namespace tformat
