/*
 * Writes new files on a small pool of threads fed from one first-in, first-out queue of jobs the
 * caller owns. Submit queues a job, a worker writes it with the lock released, and Wait blocks
 * until its done flag is set.
 */
#include "engine/file_writers.h"

#include <algorithm>

namespace tess {

FileWriters::FileWriters(unsigned threads) {
  threads = std::min(threads, kMaxThreads);
  for (unsigned t = 0; t < threads; ++t) {
    if (!threads_[t].Start(&FileWriters::Entry, this)) break;
    ++started_;
  }
}

unsigned FileWriters::Entry(void* self) {
  static_cast<FileWriters*>(self)->Work();
  return 0;
}

void FileWriters::Work() {
  qx::ScopedLock held(lock_);
  for (;;) {
    while (!stop_ && queue_.empty()) work_.Wait(lock_);
    if (queue_.empty()) return;  // stopped, and every file handed over is written
    FileWriteJob& job = *queue_.front();
    queue_.pop_front();
    lock_.Leave();
    job.result = WriteNewFile(job.path, job.data, job.date, job.attributes);
    lock_.Enter();
    job.done = true;
    // One condition serves all jobs, so everyone waiting is woken and rechecks the flag of its own
    // job.
    done_.WakeAll();
  }
}

void FileWriters::Submit(FileWriteJob& job) {
  qx::ScopedLock held(lock_);
  job.done = false;
  // A job that no worker will take is marked done with a default result, or Wait would block for
  // ever.
  if (stop_ || started_ == 0) {
    job.result = FirstWrite{};
    job.done = true;
    return;
  }
  queue_.push_back(&job);
  work_.WakeOne();
}

void FileWriters::Wait(FileWriteJob& job) {
  qx::ScopedLock held(lock_);
  while (!job.done) done_.Wait(lock_);
}

void FileWriters::Stop() {
  {
    qx::ScopedLock held(lock_);
    stop_ = true;
    work_.WakeAll();
  }
  for (qx::Thread& thread : threads_) thread.Join();
}

}  // namespace tess
