/*
 * Runs workers that decode archive blocks ahead of the reader and hands the blocks over in archive
 * order. Under the lock a worker claims the block at scan_ by appending a slot and moving scan_
 * on; it decodes unlocked, then locks again to fill the slot. Take waits for the front slot only,
 * so the order in which workers finish does not matter. If the reader asks for another offset,
 * RestartAt drops the slots, and serial numbers keep late results out of the new ones.
 */
#include "format/block_pipeline.h"

#include "format/stream_reader.h"

namespace tformat {

BlockPipeline::BlockPipeline(std::unique_ptr<PipelineThreads> threads,
                             std::vector<std::unique_ptr<ArchiveSource>> sources, ArchiveEncoding encoding,
                             size_t pieceLimit)
    : threads_(std::move(threads)) {
  if (sources.empty() || !threads_) {
    // Marking the pipeline stopped makes Take refuse and Stop return early, before either uses
    // threads_, which may be null here.
    stopped_ = true;
    return;
  }
  size_ = sources.front()->Size();
  if (sources.size() > kMaxThreads) sources.resize(kMaxThreads);
  workers_.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    workers_[i].source = std::move(sources[i]);
    workers_[i].decoder = std::make_unique<BlockDecoder>(*workers_[i].source, encoding, pieceLimit);
  }
  // Fewer workers when the system refuses a thread; with none the reader
  // decodes every block itself. The workers started wait for the lock, and
  // dropping the unstarted tail moves none of theirs.
  PipelineLock lock(*threads_);
  for (size_t i = 0; i < workers_.size(); ++i) {
    if (!threads_->Start(unsigned(i), &BlockPipeline::WorkerBody, this)) {
      workers_.resize(i);
      break;
    }
  }
}

BlockPipeline::~BlockPipeline() { Stop(); }

void BlockPipeline::Stop() {
  if (stopped_) return;
  {
    // The lock is released before JoinAll, since a woken worker must take it to see stop_ and
    // leave.
    PipelineLock lock(*threads_);
    stop_ = true;
    threads_->WakeAll(Condition::kWork);
    threads_->WakeAll(Condition::kReady);
  }
  threads_->JoinAll();
  stopped_ = true;
}

void BlockPipeline::WorkerBody(void* context, unsigned worker) {
  auto* pipeline = static_cast<BlockPipeline*>(context);
  pipeline->Work(worker);
}

void BlockPipeline::Advance(ArchiveSource& source) {
  const std::span<const uint8_t> head = source.View(scan_, 8);
  const uint32_t length = head.size() == 8 ? LoadU32(head.data()) : 0;
  // The subtraction relies on Work having checked that 8 bytes remain at scan_. A length of 100 at
  // offset 0 moves scan_ to 108.
  if (length < 1 || length > size_ - scan_ - 8) {
    scanEnded_ = true;  // the block's own decoding gives its code
    return;
  }
  scan_ += 8 + uint64_t(length);
}

void BlockPipeline::Work(unsigned index) {
  DecodedBlock block;
  PipelineLock lock(*threads_);
  Worker& worker = workers_[index];  // after the lock: the constructor may still drop unstarted ones
  for (;;) {
    while (!stop_ && (scanEnded_ || slots_.size() >= InFlight())) threads_->Wait(Condition::kWork);
    if (stop_) return;
    // The reader asks for no block without room for its length and checksum.
    if (size_ - scan_ < 8) {
      // No slot is added here, so a waiting Take finds slots_ empty with the scan ended and
      // returns false.
      scanEnded_ = true;
      threads_->WakeAll(Condition::kReady);
      continue;
    }
    // After a restart the same offset can be claimed again, so a serial rather than the offset
    // identifies the claim.
    const uint64_t serial = ++serial_;
    const uint64_t start = scan_;
    slots_.push_back({serial, start, false, {}});
    Advance(*worker.source);
    if (!spare_.empty()) {
      block.bytes.swap(spare_.back());
      spare_.pop_back();
    }
    // Decoding runs unlocked so that other workers and the reader can go on; slots_ may change
    // meanwhile, so the slot is looked up afresh afterwards.
    threads_->Unlock();
    worker.decoder->Decode(start, block);
    threads_->Lock();
    // Gone when the reader went back meanwhile.
    for (Slot& slot : slots_) {
      if (slot.serial != serial) continue;
      std::swap(slot.block, block);
      slot.done = true;
      threads_->WakeAll(Condition::kReady);
      break;
    }
  }
}

void BlockPipeline::Spare(std::vector<uint8_t>&& bytes) {
  if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(bytes));
}

void BlockPipeline::RestartAt(uint64_t start) {
  for (Slot& slot : slots_) {
    // Unfinished slots have no buffer to save: their bytes are still with the worker, which will
    // find its serial gone. The caller must hold the lock.
    if (slot.done) Spare(std::move(slot.block.bytes));
  }
  slots_.clear();
  scan_ = start;
  scanEnded_ = false;
  threads_->WakeAll(Condition::kWork);
}

bool BlockPipeline::Take(uint64_t start, DecodedBlock& out) {
  if (workers_.empty() || stopped_) return false;
  PipelineLock lock(*threads_);
  const bool claimed = !slots_.empty() && slots_.front().start == start;
  // With no slots, a running scan already standing at start needs only waiting for. In every other
  // unclaimed case the scan is set back, even if it ended at this very offset.
  if (!claimed && (slots_.empty() ? scan_ != start || scanEnded_ : true)) RestartAt(start);
  for (;;) {
    if (stop_ || (slots_.empty() && scanEnded_)) return false;
    if (!slots_.empty() && slots_.front().done) break;
    threads_->Wait(Condition::kReady);
  }
  Slot& slot = slots_.front();
  if (slot.start != start) return false;
  // The swap gives the caller the decoded bytes and leaves its old buffer in the slot, from where
  // it goes to the spares.
  std::swap(out.bytes, slot.block.bytes);
  out.start = slot.block.start;
  out.next = slot.block.next;
  out.code = slot.block.code;
  out.own = slot.block.own;
  Spare(std::move(slot.block.bytes));
  slots_.pop_front();
  threads_->WakeOne(Condition::kWork);
  return true;
}

}  // namespace tformat
