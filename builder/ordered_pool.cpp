/*
 * Passes each submitted job through two queues: workers take from queue_ and may finish in any
 * order, while order_ keeps the submission order in which DrainFront sinks the results. Only the
 * submitting thread touches failed_, so that flag needs no lock; mutex_ guards the queues, stop_
 * and the handover of a job's result. Finish must come before destruction, or results still
 * pending are never sunk.
 */
#include "builder/ordered_pool.h"

namespace tbuild {

OrderedPool::OrderedPool(unsigned threads, Transform transform, Sink sink)
    : transform_(std::move(transform)), sink_(std::move(sink)),
      maxInFlight_(threads <= 1 ? 1 : 3 * size_t(threads)) {
  if (threads <= 1) return;  // work runs on the submitting thread
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

OrderedPool::~OrderedPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void OrderedPool::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tests the queue and not stop_, so workers still transform what is queued before they
      // leave.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    bool ok = transform_(job->in, job->out);
    {
      std::lock_guard lock(mutex_);
      job->ok = ok;
      job->done = true;
      job->in = Bytes();  // give the raw block's memory back early
    }
    done_.notify_all();
  }
}

void OrderedPool::Submit(Bytes item) {
  auto job = std::make_shared<Job>();
  job->in = std::move(item);
  if (workers_.empty()) {
    job->ok = transform_(job->in, job->out);
    if (!job->ok) failed_ = true;
    else sink_(job->out);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    order_.push_back(job);
    queue_.push_back(job);
  }
  wake_.notify_one();
  // With 4 threads up to 12 jobs may stay pending; a 13th makes the submitter wait for the oldest.
  DrainFront(maxInFlight_);
}

// Sinks finished jobs from the front; waits while more than `keep` are pending.
void OrderedPool::DrainFront(size_t keep) {
  for (;;) {
    std::shared_ptr<Job> front;
    {
      std::unique_lock lock(mutex_);
      if (order_.empty()) return;
      if (order_.size() <= keep && !order_.front()->done) return;
      done_.wait(lock, [&] { return order_.front()->done; });
      front = std::move(order_.front());
      order_.pop_front();
    }
    if (!front->ok) failed_ = true;
    else if (!failed_) sink_(front->out);
  }
}

bool OrderedPool::Finish() {
  DrainFront(0);
  return !failed_;
}

}  // namespace tbuild
