// The pipeline's threads and locks from the standard library, for the tests
// that run natively and under Wine.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "format/pipeline_threads.h"

namespace tformat {

class StdPipelineThreads final : public PipelineThreads {
 public:
  // Joins before the mutex and conditions are destroyed; destroying a thread that is still
  // joinable would end the process.
  ~StdPipelineThreads() override { JoinAll(); }
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  void Wait(Condition c) override {
    // The caller already holds the mutex, so the lock adopts it, and release() leaves it held on
    // return. A wait may also end without a wake, so callers must test their condition again.
    std::unique_lock lock(mutex_, std::adopt_lock);
    Variable(c).wait(lock);
    lock.release();
  }
  void WakeOne(Condition c) override { Variable(c).notify_one(); }
  void WakeAll(Condition c) override { Variable(c).notify_all(); }
  bool Start(unsigned worker, Body body, void* context) override {
    // A failure to create the thread throws instead of returning false.
    threads_.emplace_back(body, context, worker);
    return true;
  }
  void JoinAll() override {
    for (std::thread& t : threads_) {
      // Joined threads stay in the list, so this test lets JoinAll run again from the destructor.
      if (t.joinable()) t.join();
    }
  }

 private:
  std::condition_variable& Variable(Condition c) { return c == Condition::kWork ? work_ : ready_; }
  std::mutex mutex_;
  std::condition_variable work_, ready_;
  std::vector<std::thread> threads_;
};

// Refuses every thread after the first `allowed`.
class RefusingThreads final : public PipelineThreads {
 public:
  explicit RefusingThreads(unsigned allowed) : allowed_(allowed) {}
  void Lock() override { inner_.Lock(); }
  void Unlock() override { inner_.Unlock(); }
  void Wait(Condition c) override { inner_.Wait(c); }
  void WakeOne(Condition c) override { inner_.WakeOne(c); }
  void WakeAll(Condition c) override { inner_.WakeAll(c); }
  bool Start(unsigned worker, Body body, void* context) override {
    // The worker number decides, not the number of calls: with allowed_ at 2, workers 0 and 1
    // start and worker 2 gets false.
    return worker < allowed_ && inner_.Start(worker, body, context);
  }
  void JoinAll() override { inner_.JoinAll(); }

 private:
  unsigned allowed_;
  StdPipelineThreads inner_;
};

}  // namespace tformat
