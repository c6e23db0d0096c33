/*
 * Turns install records into one byte stream cut into blocks of equal size, then encodes those
 * blocks for the archive. Add puts a length word before each serialized record, and Append pours
 * the frame into current_, moving it to ready_ whenever it fills, so a record may straddle blocks.
 * TakeBlocks hands over the full blocks; Finish also releases the partial one and so belongs after
 * the last Add. EncodeArchiveBlocks encodes raw blocks in parallel and joins the results in their
 * original order.
 */
#include "format/archive.h"

#include <atomic>
#include <thread>
#include <utility>

#include "format/checksum.h"
#include "format/payload_header.h"
#include "format/stream_reader.h"
#include "format/stream_writer.h"

namespace tformat {

bool SerializeInstallFile(const InstallFile& record, std::vector<uint8_t>& out) {
  if (record.Data.size() > size_t(kMaxBlockTableEntry)) return false;
  // Fields gather in a local buffer, so a string that cannot be written leaves out untouched.
  std::vector<uint8_t> bytes;
  StreamWriter w(bytes);
  bool ok = w.Z8(record.Name);
  w.U32(record.Kind);
  w.U32(record.Flags);
  w.U32(record.Attributes);
  for (int32_t v : {record.Date.Year, record.Date.Month, record.Date.Day, record.Date.Hour,
                    record.Date.Minute, record.Date.Second}) {
    w.I32(v);
  }
  ok &= w.Z8(record.Title);
  // No marker is written when the icon or the UI level is left out, so a reader has to reach the
  // same decision itself.
  if (record.HasIcon()) ok &= w.Z8(record.Icon);
  ok &= w.Z8(record.Parameters);
  ok &= w.Z16(record.Destination);
  ok &= w.Z8(record.Folder);
  if (record.HasUiLevel()) w.U32(record.UiLevel);
  w.Bytes(record.Data.data(), record.Data.size());
  w.U32(ConfigChecksum(record.Data.data(), record.Data.size()));
  if (!ok) return false;
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

void ArchiveWriter::Append(const uint8_t* data, size_t size) {
  while (size > 0) {
    // With a block size of 10 and 7 bytes held, 8 new bytes go in as 3, which complete the block,
    // and then 5.
    const size_t take = std::min(size, blockSize_ - current_.size());
    current_.insert(current_.end(), data, data + take);
    data += take;
    size -= take;
    if (current_.size() == blockSize_) {
      ready_.push_back(std::move(current_));
      // A moved-from vector has unspecified contents, so it is emptied explicitly before being
      // filled again.
      current_.clear();
    }
  }
}

int32_t ArchiveWriter::Add(const InstallFile& record) {
  // Four bytes are reserved for the length, which does not count itself: a 100-byte record makes a
  // 104-byte frame holding 100.
  std::vector<uint8_t> frame(4);
  if (!SerializeInstallFile(record, frame)) return -1;
  StoreU32(frame.data(), uint32_t(frame.size() - 4));
  Append(frame.data(), frame.size());
  return int32_t(record.Data.size());
}

std::vector<std::vector<uint8_t>> ArchiveWriter::TakeBlocks() { return std::exchange(ready_, {}); }

std::vector<std::vector<uint8_t>> ArchiveWriter::Finish() {
  if (!current_.empty()) ready_.push_back(std::exchange(current_, {}));
  return TakeBlocks();
}

bool EncodeArchiveBlock(std::span<const uint8_t> raw, const ArchiveEncoding& encoding,
                        std::vector<uint8_t>& out, const DeflateOptions& options) {
  std::vector<uint8_t> stored;
  if (encoding.compressed) {
    if (!Deflate(raw, stored, options)) return false;
  } else {
    stored.assign(raw.begin(), raw.end());
  }
  if (encoding.cipher) stored = encoding.cipher->Encipher(stored);
  // The checksum below covers the bytes as stored, after compression and enciphering, so it can be
  // checked before either is undone.
  if (stored.empty() || stored.size() > 0xFFFFFFFFu) return false;
  StreamWriter w(out);
  w.U32(uint32_t(stored.size()));
  w.U32(ConfigChecksum(stored.data(), stored.size()));
  w.Bytes(stored.data(), stored.size());
  return true;
}

bool EncodeArchiveBlocks(const std::vector<std::vector<uint8_t>>& raw, const ArchiveEncoding& encoding,
                         std::vector<uint8_t>& archive, const DeflateOptions& options,
                         unsigned threads) {
  std::vector<std::vector<uint8_t>> encoded(raw.size());
  std::atomic<size_t> nextBlock{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    // The atomic increment gives each index to one thread, so no two threads write the same
    // element of encoded.
    for (size_t i; (i = nextBlock++) < raw.size();) {
      if (!EncodeArchiveBlock(raw[i], encoding, encoded[i], options)) ok = false;
    }
  };
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread works too; with threads at 0 or 1 it encodes
  // everything alone.
  for (unsigned t = 1; t < threads && t < raw.size(); ++t) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  if (!ok) return false;
  for (const auto& block : encoded) archive.insert(archive.end(), block.begin(), block.end());
  return true;
}

}  // namespace tformat
