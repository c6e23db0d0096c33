/*
 * Turns the collected files into one continuous byte stream and stores it block by block. For each
 * file BuildArchive appends a frame length, the record's fields, the data and a data checksum to a
 * BlockCutter, which submits a block to the pool whenever one is full. The pool encodes blocks
 * with EncodeStoredBlock and hands them back in order to a callback that updates the checksum and
 * size, then keeps the block or passes it to the sink. The pool must be finished before those
 * totals are read.
 */
#include "builder/archive_builder.h"

#include <fstream>

#include "builder/ordered_pool.h"
#include "format/archive.h"
#include "format/checksum.h"

namespace tbuild {
namespace {

void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// Frames cut into raw blocks of a fixed size; full blocks go to the pool.
// File data is read straight into the block being filled, so a large product
// is copied once on the way in.
class BlockCutter {
 public:
  BlockCutter(size_t blockSize, OrderedPool& pool) : blockSize_(blockSize), pool_(pool) {
    current_.reserve(blockSize_);
  }

  void Append(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      // current_ is below blockSize_ between calls, so take is at least 1 and the loop advances;
      // this relies on a block size above zero.
      size_t take = std::min(bytes.size(), blockSize_ - current_.size());
      current_.insert(current_.end(), bytes.begin(), bytes.begin() + take);
      bytes = bytes.subspan(take);
      SubmitIfFull();
    }
  }

  // Reads `size` bytes of `in` into the blocks; false when the file ends early.
  bool AppendFrom(std::istream& in, uint64_t size, tformat::ChecksumAccumulator& checksum) {
    while (size > 0) {
      size_t take = size_t(std::min<uint64_t>(size, blockSize_ - current_.size()));
      size_t at = current_.size();
      current_.resize(at + take);
      in.read(reinterpret_cast<char*>(current_.data() + at), std::streamsize(take));
      if (size_t(in.gcount()) != take) return false;
      checksum.Add(std::span<const uint8_t>(current_.data() + at, take));
      size -= take;
      SubmitIfFull();
    }
    return true;
  }

  // Submits the last, shorter block; nothing is submitted when the stream ended exactly on a block
  // boundary.
  void Finish() {
    if (!current_.empty()) pool_.Submit(std::move(current_));
    current_ = {};
  }

 private:
  void SubmitIfFull() {
    if (current_.size() < blockSize_) return;
    pool_.Submit(std::move(current_));
    // A moved-from vector has unspecified contents, so it is replaced before it is filled again.
    current_ = {};
    current_.reserve(blockSize_);
  }

  size_t blockSize_;
  OrderedPool& pool_;
  std::vector<uint8_t> current_;
};

// The record's fields before its data, as the format serialises them: the
// serialised record of an empty file ends with the (empty) data and its
// four-byte checksum.
bool RecordFields(const tformat::InstallFile& record, std::vector<uint8_t>& fields) {
  tformat::InstallFile empty = record;
  empty.Data = {};
  fields.clear();
  if (!tformat::SerializeInstallFile(empty, fields)) return false;
  fields.resize(fields.size() - 4);
  return true;
}

}  // namespace

std::vector<uint8_t> ArchiveData::Join() const {
  std::vector<uint8_t> out;
  out.reserve(size_t(size));
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

bool EncodeStoredBlock(std::span<const uint8_t> raw, const ArchiveSettings& settings,
                       std::vector<uint8_t>& out) {
  std::vector<uint8_t> stored;
  if (!CompressBlock(raw, settings.compression, stored)) return false;
  if (settings.cipher) stored = settings.cipher->Encipher(stored);
  // The length field has 32 bits and counts the bytes after enciphering, not the raw size.
  if (stored.empty() || stored.size() > 0xFFFFFFFFu) return false;
  out.clear();
  out.reserve(stored.size() + 8);
  AppendLe32(out, uint32_t(stored.size()));
  AppendLe32(out, tformat::ConfigChecksum(stored.data(), stored.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  return true;
}

Result<ArchiveData> BuildArchive(const std::vector<CollectedFile>& files,
                                 const ArchiveSettings& settings, const ArchiveProgress& progress,
                                 const BlockSink& sink) {
  ArchiveData result;
  Status sinkStatus = Ok();
  tformat::ChecksumAccumulator archiveChecksum;
  uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  // Declared after the state its callbacks capture by reference, so on an early return the pool is
  // destroyed before that state.
  OrderedPool pool(
      settings.threads,
      [&settings](const OrderedPool::Bytes& in, OrderedPool::Bytes& out) {
        return EncodeStoredBlock(in, settings, out);
      },
      [&](OrderedPool::Bytes& out) {
        // Checksum and size are taken before the block is moved away or given to the sink, which
        // may change it.
        archiveChecksum.Add(out);
        result.size += out.size();
        if (!sink) result.blocks.push_back(std::move(out));
        else if (sinkStatus) sinkStatus = sink(out);
      });
  // A block size of 0 would keep the cutter looping without progress, so it becomes 1.
  BlockCutter cutter(settings.blockSize ? settings.blockSize : 1, pool);
  std::vector<uint8_t> fields;
  for (const auto& f : files) {
    // After a sink failure no more files are read, but the pool is still finished below before the
    // error is returned.
    if (!sinkStatus) break;
    if (!RecordFields(f.record, fields)) {
      return BuildError{"the file record cannot be stored (a text holds a NUL?)", f.source.string()};
    }
    std::ifstream in(f.source, std::ios::binary);
    if (!in) return BuildError{"cannot open the source file", f.source.string()};
    std::vector<uint8_t> frameLength;
    // The length excludes its own four bytes and includes the data checksum: 60 bytes of fields
    // and 1000 of data give 1064.
    AppendLe32(frameLength, uint32_t(fields.size() + f.size + 4));
    cutter.Append(frameLength);
    cutter.Append(fields);
    tformat::ChecksumAccumulator dataChecksum;
    // AppendFrom catches a file that shrank since it was collected; the peek catches one that
    // grew. Either would contradict the length already written.
    if (!cutter.AppendFrom(in, f.size, dataChecksum) ||
        in.peek() != std::ifstream::traits_type::eof()) {
      return BuildError{"the source file changed while it was read", f.source.string()};
    }
    std::vector<uint8_t> tail;
    AppendLe32(tail, dataChecksum.Result());
    cutter.Append(tail);
    result.blockTable.push_back(int32_t(f.size));
    result.inputBytes += f.size;
    if (progress) progress(result.inputBytes, total);
  }
  cutter.Finish();
  if (!pool.Finish()) return BuildError{"compressing an archive block failed"};
  if (!sinkStatus) return sinkStatus.error();
  // Tested only once the total is known, so a sink has already received the blocks by then.
  if (result.size > 0x7FFFFFFFu) return BuildError{"the archive exceeds 2 GiB"};
  result.checksum = archiveChecksum.Result();
  return result;
}

}  // namespace tbuild
