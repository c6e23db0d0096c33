#include "format/archive.h"

#include <algorithm>

#include "format/checksum.h"
#include "format/corruption.h"
#include "format/inflate.h"
#include "format/payload_header.h"
#include "format/stream_reader.h"

namespace tformat {

ArchiveReader::ArchiveReader(ArchiveSource& source, std::span<const int32_t> blockTable,
                             ArchiveEncoding encoding)
    : source_(&source), size_(source.Size()), blockTable_(blockTable), encoding_(encoding) {}

ArchiveReader::ArchiveReader(std::span<const uint8_t> archive, std::span<const int32_t> blockTable,
                             ArchiveEncoding encoding)
    : ownSource_(std::in_place, archive),
      source_(&*ownSource_),
      size_(archive.size()),
      blockTable_(blockTable),
      encoding_(encoding) {}

bool ArchiveReader::FrameReady() const {
  const size_t available = queue_.size() - queuePos_;
  return available >= 4 && available - 4 >= LoadU32(queue_.data() + queuePos_);
}

// A large record's frame grows the queue block by block; growing it by
// doubling would hold the old and the new queue at once, half again the
// record's size. Once the frame's length is known it is reserved whole (with
// room for the block that completes it), up to the largest record there is.
void ArchiveReader::ReserveFrame() {
  if (queue_.size() < 4) return;
  const uint64_t frame = 4 + uint64_t(LoadU32(queue_.data()));
  if (frame > uint64_t(kMaxBlockTableEntry) + 0x10000 || frame <= queue_.capacity()) return;
  queue_.reserve(size_t(frame) + largestBlock_);
}

int ArchiveReader::ReadBlock() {
  if (onBlockRead_) onBlockRead_();
  const std::span<const uint8_t> head = source_->View(readPos_, 8);
  if (head.size() < 8) return kBlockLengthRange;
  const uint32_t length = LoadU32(head.data());
  const uint32_t checksum = LoadU32(head.data() + 4);
  const uint64_t available = size_ - readPos_ - 8;
  if (length < 1) return kBlockLengthZero;
  if (length > available) return kBlockLengthRange;
  std::span<const uint8_t> stored = source_->View(readPos_ + 8, length);
  if (stored.size() != length || ConfigChecksum(stored.data(), stored.size()) != checksum) {
    return kBlockChecksum;
  }
  readPos_ += 8 + uint64_t(length);

  // Consumed bytes go before the queue grows; earlier record views end here.
  queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(queuePos_));
  queuePos_ = 0;
  ReserveFrame();

  std::vector<uint8_t> deciphered;
  if (encoding_.cipher) {
    deciphered.assign(stored.begin(), stored.end());
    // A block of unusable size stays as stored; a bad plain length empties it.
    if (DecipherWithLength(*encoding_.cipher, deciphered) == DecipherResult::BadPlainLength) {
      deciphered.clear();
    }
    stored = deciphered;
  }
  const size_t before = queue_.size();
  if (!encoding_.compressed) {
    queue_.insert(queue_.end(), stored.begin(), stored.end());
  } else if (!InflateStrict(stored, queue_)) {
    queue_.resize(before);
    return kBlockInflate;
  }
  largestBlock_ = std::max(largestBlock_, queue_.size() - before);
  return kOk;
}

int ArchiveReader::Next(InstallFile& record) {
  if (next_ >= blockTable_.size()) return kOk;
  while (!FrameReady()) {
    // No room left for a block's length and checksum.
    if (size_ - readPos_ < 8) return kBlockLengthRange;
    if (const int code = ReadBlock()) return code;
  }
  const uint32_t size = LoadU32(queue_.data() + queuePos_);
  const std::span<const uint8_t> frame(queue_.data() + queuePos_ + 4, size);
  queuePos_ += 4 + size_t(size);
  return ParseInstallFile(frame, blockTable_[next_++], record);
}

int ArchiveReader::Finish() const {
  if (readPos_ != size_) return kArchiveBytesLeft;
  if (queuePos_ != queue_.size()) return kPartialFrameLeft;
  return kOk;
}

int ParseInstallFile(std::span<const uint8_t> frame, int32_t dataSize, InstallFile& record) {
  StreamReader in(frame);
  in.Z8(record.Name);
  if (record.Name.empty()) return kEmptyRecordName;
  in.U32(record.Kind);
  in.U32(record.Flags);
  in.U32(record.Attributes);
  StoredDate& d = record.Date;
  in.I32(d.Year), in.I32(d.Month), in.I32(d.Day), in.I32(d.Hour), in.I32(d.Minute), in.I32(d.Second);
  in.Z8(record.Title);
  record.Icon.clear();
  if (record.HasIcon()) in.Z8(record.Icon);
  in.Z8(record.Parameters);
  in.Z16(record.Destination);
  in.Z8(record.Folder);
  record.UiLevel = 0;
  if (record.HasUiLevel()) in.U32(record.UiLevel);
  if (dataSize < 0) return kNegativeDataSize;
  if (dataSize > kMaxBlockTableEntry) return kDataSizeRange;
  // Data running past the frame cannot match its checksum.
  if (!in.View(record.Data, size_t(dataSize))) return kDataChecksum;
  uint32_t checksum = 0;
  in.U32(checksum);
  if (ConfigChecksum(record.Data.data(), record.Data.size()) != checksum) return kDataChecksum;
  return kOk;
}

}  // namespace tformat
