// Archive blocks decoded ahead of the reader on worker threads. The blocks
// are independent, so any number of them may be deciphered, checked and
// inflated at once; the reader still takes them one by one in archive order,
// so what it makes of them (records, data, the first damaged block's code)
// does not depend on the number of threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "format/archive.h"
#include "format/pipeline_threads.h"

namespace tformat {

class BlockPipeline final : public BlockSupply {
 public:
  // More threads than this gain nothing an installer can use: with four,
  // the writing of the files on the reader's thread is already the limit
  // (measured under Wine: 8 were no faster than 4, and held 12 MB more).
  static constexpr unsigned kMaxThreads = 4;

  // One worker per source, run through `threads`; each source sees the same
  // archive bytes and is used by its worker alone. Decoded blocks held (being decoded, or waiting
  // for the reader) are at most InFlight(): with blocks of the builder's
  // default size that is a megabyte each (6 MB for 4 threads), and never
  // more than `pieceLimit` (the reader's ArchiveReader::PieceLimit()) each.
  BlockPipeline(std::unique_ptr<PipelineThreads> threads, std::vector<std::unique_ptr<ArchiveSource>> sources,
                ArchiveEncoding encoding, size_t pieceLimit);
  ~BlockPipeline() override;
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Each worker has one block in hand, and two more wait decoded, so the
  // reader never waits while the workers keep up.
  size_t InFlight() const { return workers_.size() + 2; }
  unsigned Threads() const { return unsigned(workers_.size()); }
  // False once Stop returned: no worker runs any more.
  bool Running() const { return !stopped_; }

  bool Take(uint64_t start, DecodedBlock& out) override;
  // Ends and joins the workers; Take then hands out nothing more.
  void Stop();

 private:
  struct Worker {
    std::unique_ptr<ArchiveSource> source;
    std::unique_ptr<BlockDecoder> decoder;
  };
  struct Slot {
    uint64_t serial = 0;
    uint64_t start = 0;
    bool done = false;
    DecodedBlock block;
  };

  static void WorkerBody(void* context, unsigned worker);
  void Work(unsigned index);
  // The block after the one at scan_ (under the lock): scanning ends at the
  // archive's end or at a block whose length cannot be right.
  void Advance(ArchiveSource& source);
  void RestartAt(uint64_t start);
  // Buffers of blocks taken go back to the workers, a few at most.
  void Spare(std::vector<uint8_t>&& bytes);
  static constexpr size_t kSpareBuffers = 2;

  using Condition = PipelineThreads::Condition;
  // kWork: a slot is free, or the scan restarted. kReady: a block was
  // decoded, or the scan ended.
  std::unique_ptr<PipelineThreads> threads_;
  uint64_t size_ = 0;
  std::vector<Worker> workers_;
  std::deque<Slot> slots_;         // claimed blocks in archive order
  std::vector<std::vector<uint8_t>> spare_;  // buffers of blocks taken
  uint64_t scan_ = 0;             // archive offset of the next block to claim
  bool scanEnded_ = false;
  uint64_t serial_ = 0;
  bool stop_ = false;
  bool stopped_ = false;  // the reader's thread alone
};

}  // namespace tformat
