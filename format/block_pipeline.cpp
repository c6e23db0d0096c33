#include "format/block_pipeline.h"

#include "format/stream_reader.h"
#include "format/thread_start.h"

namespace tformat {

BlockPipeline::BlockPipeline(std::vector<std::unique_ptr<ArchiveSource>> sources, ArchiveEncoding encoding,
                             size_t pieceLimit) {
  if (sources.empty()) return;
  size_ = sources.front()->Size();
  if (sources.size() > kMaxThreads) sources.resize(kMaxThreads);
  workers_.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    workers_[i].source = std::move(sources[i]);
    workers_[i].decoder = std::make_unique<BlockDecoder>(*workers_[i].source, encoding, pieceLimit);
  }
  // Fewer workers when the system refuses a thread; with none the reader
  // decodes every block itself. Dropping the unstarted tail moves no worker.
  for (size_t i = 0; i < workers_.size(); ++i) {
    Worker& worker = workers_[i];
    if (!StartThread(worker.thread, [this, &worker] { Work(worker); })) {
      workers_.resize(i);
      break;
    }
  }
}

BlockPipeline::~BlockPipeline() { Stop(); }

void BlockPipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  ready_.notify_all();
  for (Worker& worker : workers_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

void BlockPipeline::Advance(ArchiveSource& source) {
  const std::span<const uint8_t> head = source.View(scan_, 8);
  const uint32_t length = head.size() == 8 ? LoadU32(head.data()) : 0;
  if (length < 1 || length > size_ - scan_ - 8) {
    scanEnded_ = true;  // the block's own decoding gives its code
    return;
  }
  scan_ += 8 + uint64_t(length);
}

void BlockPipeline::Work(Worker& worker) {
  DecodedBlock block;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || (!scanEnded_ && slots_.size() < InFlight()); });
    if (stop_) return;
    // The reader asks for no block without room for its length and checksum.
    if (size_ - scan_ < 8) {
      scanEnded_ = true;
      ready_.notify_all();
      continue;
    }
    const uint64_t serial = ++serial_;
    const uint64_t start = scan_;
    slots_.push_back({serial, start, false, {}});
    Advance(*worker.source);
    if (!spare_.empty()) {
      block.bytes.swap(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    worker.decoder->Decode(start, block);
    lock.lock();
    // Gone when the reader went back meanwhile.
    for (Slot& slot : slots_) {
      if (slot.serial != serial) continue;
      std::swap(slot.block, block);
      slot.done = true;
      ready_.notify_all();
      break;
    }
  }
}

void BlockPipeline::Spare(std::vector<uint8_t>&& bytes) {
  if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(bytes));
}

void BlockPipeline::RestartAt(uint64_t start) {
  for (Slot& slot : slots_) {
    if (slot.done) Spare(std::move(slot.block.bytes));
  }
  slots_.clear();
  scan_ = start;
  scanEnded_ = false;
  work_.notify_all();
}

bool BlockPipeline::Take(uint64_t start, DecodedBlock& out) {
  if (workers_.empty()) return false;
  std::unique_lock lock(mutex_);
  const bool claimed = !slots_.empty() && slots_.front().start == start;
  if (!claimed && (slots_.empty() ? scan_ != start || scanEnded_ : true)) RestartAt(start);
  for (;;) {
    if (stop_ || (slots_.empty() && scanEnded_)) return false;
    if (!slots_.empty() && slots_.front().done) break;
    ready_.wait(lock);
  }
  Slot& slot = slots_.front();
  if (slot.start != start) return false;
  std::swap(out.bytes, slot.block.bytes);
  out.start = slot.block.start;
  out.next = slot.block.next;
  out.code = slot.block.code;
  out.own = slot.block.own;
  Spare(std::move(slot.block.bytes));
  slots_.pop_front();
  work_.notify_one();
  return true;
}

}  // namespace tformat
