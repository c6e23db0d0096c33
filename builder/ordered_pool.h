// Runs one transformation over a sequence of items on several threads and
// hands the results on in submission order, so the output is the same
// whatever the thread count. At most a few items per thread are in flight,
// which bounds memory for large products.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tbuild {

class OrderedPool {
 public:
  using Bytes = std::vector<uint8_t>;
  // `transform` runs on worker threads; false marks a failure. `sink` runs on
  // the submitting thread, in order.
  using Transform = std::function<bool(const Bytes& in, Bytes& out)>;
  using Sink = std::function<void(Bytes& out)>;

  OrderedPool(unsigned threads, Transform transform, Sink sink);
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  void Submit(Bytes item);
  // Waits for everything submitted; false when any transformation failed.
  bool Finish();

 private:
  struct Job {
    Bytes in;
    Bytes out;
    bool done = false;
    bool ok = true;
  };

  void Work();
  void DrainFront(size_t keep);

  Transform transform_;
  Sink sink_;
  std::mutex mutex_;
  std::condition_variable wake_;  // workers: a job is waiting / stop
  std::condition_variable done_;  // submitter: a job finished
  std::deque<std::shared_ptr<Job>> order_;  // every job not yet sunk, in order
  std::deque<std::shared_ptr<Job>> queue_;  // jobs not yet taken by a worker
  std::vector<std::thread> workers_;
  size_t maxInFlight_;
  bool stop_ = false;
  bool failed_ = false;
};

}  // namespace tbuild
