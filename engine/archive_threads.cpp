#include "engine/archive_threads.h"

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
  ++running_;
  if (worker.thread.Start(&ArchiveThreads::Entry, &worker)) return true;
  --running_;
  return false;
}

void ArchiveThreads::JoinAll() {
  for (Worker& worker : workers_) worker.thread.Join();
}

WorkersStopAtExit::WorkersStopAtExit(tformat::BlockPipeline* pipeline) : armed_(pipeline != nullptr) {
  if (armed_) SetStopWorkers([](void* p) { static_cast<tformat::BlockPipeline*>(p)->Stop(); }, pipeline);
}

WorkersStopAtExit::~WorkersStopAtExit() {
  if (armed_) SetStopWorkers(nullptr, nullptr);
}

}  // namespace tess
