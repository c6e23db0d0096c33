/*
 * Runs pipeline workers on threads, one per slot, and has them stopped when the run ends early.
 * Each slot holds what its thread needs, so it must outlive the thread; the destructor's JoinAll
 * sees to that.
 */
#include "engine/archive_threads.h"

#include "engine/file_writers.h"
#include "run/exit_hooks.h"

namespace tess {

unsigned ArchiveThreads::Entry(void* arg) {
  const Worker& worker = *static_cast<const Worker*>(arg);
  worker.body(worker.context, worker.index);
  --worker.owner->running_;
  return 0;
}

bool ArchiveThreads::Start(unsigned index, Body body, void* context) {
  if (index >= workers_.size() || workers_[index].thread.Running()) return false;
  Worker& worker = workers_[index];
  worker.body = body;
  worker.context = context;
  worker.index = index;
  worker.owner = this;
  // Counted before the thread starts: a quick worker could otherwise count down first and wrap the
  // unsigned 0.
  ++running_;
  if (worker.thread.Start(&ArchiveThreads::Entry, &worker)) return true;
  --running_;
  return false;
}

void ArchiveThreads::JoinAll() {
  for (Worker& worker : workers_) worker.thread.Join();
}

WorkersStopAtExit::WorkersStopAtExit(tformat::BlockPipeline* pipeline, FileWriters* writers)
    : pipeline_(pipeline), writers_(writers) {
  if (pipeline_ || writers_) SetStopWorkers(&WorkersStopAtExit::StopAll, this);
}

WorkersStopAtExit::~WorkersStopAtExit() {
  // The same test as in the constructor, so an object that set no hook clears none.
  if (pipeline_ || writers_) SetStopWorkers(nullptr, nullptr);
}

void WorkersStopAtExit::StopAll(void* self) {
  const auto& stop = *static_cast<WorkersStopAtExit*>(self);
  if (stop.pipeline_) stop.pipeline_->Stop();
  if (stop.writers_) stop.writers_->Stop();
}

}  // namespace tess
