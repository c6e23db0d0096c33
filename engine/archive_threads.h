// The archive pipeline's threads and locks as Win32 objects (a critical
// section, two condition variables, threads started with _beginthreadex).
#pragma once

#include <array>
#include <atomic>

#include "corelib/qx_thread.h"
#include "format/block_pipeline.h"
#include "format/pipeline_threads.h"

namespace tess {

class ArchiveThreads final : public tformat::PipelineThreads {
 public:
  ArchiveThreads() = default;
  ~ArchiveThreads() override { JoinAll(); }

  void Lock() override { section_.Enter(); }
  void Unlock() override { section_.Leave(); }
  void Wait(Condition condition) override { Variable(condition).Wait(section_); }
  void WakeOne(Condition condition) override { Variable(condition).WakeOne(); }
  void WakeAll(Condition condition) override { Variable(condition).WakeAll(); }
  bool Start(unsigned worker, Body body, void* context) override;
  void JoinAll() override;
  // Workers whose body has not returned yet.
  unsigned Running() const { return running_; }

 private:
  struct Worker {
    Body body = nullptr;
    void* context = nullptr;
    unsigned index = 0;
    ArchiveThreads* owner = nullptr;
    qx::Thread thread;
  };
  static unsigned Entry(void* arg);
  qx::ConditionVariable& Variable(Condition condition) { return condition == Condition::kWork ? work_ : ready_; }

  qx::CriticalSection section_;
  qx::ConditionVariable work_;
  qx::ConditionVariable ready_;
  std::array<Worker, tformat::BlockPipeline::kMaxThreads> workers_;
  std::atomic<unsigned> running_{0};
};

class FileWriters;

// While it lives, a run that ends (a Cancel, a No that ends it, a fatal
// error) first stops `pipeline`'s workers and the file writers: none is cut
// off while it inflates or writes. Either may be null.
class WorkersStopAtExit {
 public:
  explicit WorkersStopAtExit(tformat::BlockPipeline* pipeline, FileWriters* writers = nullptr);
  ~WorkersStopAtExit();
  WorkersStopAtExit(const WorkersStopAtExit&) = delete;
  WorkersStopAtExit& operator=(const WorkersStopAtExit&) = delete;

 private:
  static void StopAll(void* self);
  tformat::BlockPipeline* pipeline_;
  FileWriters* writers_;
};

}  // namespace tess
